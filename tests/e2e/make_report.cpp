// e2e_make_report OUT.rpx COUNT [gps]: a core-logging report of COUNT readings with distinct
// sample ids ("P0001", ...), depths, values, times and comments, for the end-to-end flows that
// need more rows than a simulated run gives in a few seconds. With "gps" the records also carry
// GPS fixes (every third one without) and the table shows Latitude and Longitude.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"

int main(int argc, char** argv)
{
    const bool gps = argc == 4 && std::string(argv[3]) == "gps";
    if (argc != 3 && !gps) {
        std::fprintf(stderr, "usage: e2e_make_report OUT.rpx COUNT [gps]\n");
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    CCorvaneDoc doc;
    doc.reportFamily = 2;
    doc.sensorKind = 3;
    doc.author = u"E2E";
    doc.graphKind = 1; // the 2D graph, so the first printed page carries it
    doc.graphBackgroundColour = 0x00FFFFFF;
    doc.graphAxisColour = 0x00000000;
    doc.graphPlotColour = 0x000000FF;
    doc.tableColumns = ColSampleId | ColDepth | ColTime | ColDate | ColRawMeas | ColMeas | ColComment;
    if (gps)
        doc.tableColumns |= ColLatitude | ColLongitude;
    for (long i = 1; i <= count; ++i) {
        CMeasurement m;
        m.SetRawValue(CGreat(1.0e-5 * static_cast<double>((i * 7919) % 10007)), 1, 0, 0);
        m.SetDepth(CGreat(0.5 * static_cast<double>(i)));
        m.SetXY(CGreat(static_cast<double>(i % 7)), CGreat(0.5 * static_cast<double>(i % 3)));
        char id[16];
        std::snprintf(id, sizeof id, "P%04ld", i);
        m.sampleId = std::u16string(id, id + std::char_traits<char>::length(id));
        m.comment = u"core 1";
        if (gps && i % 3 != 0) {
            m.gpsFix.latitude = 47.0 + 1.0e-4 * static_cast<double>(i);
            m.gpsFix.longitude = 8.5 - 1.0e-4 * static_cast<double>(i);
        }
        m.timestamp = SystemTime{2024,
                                 3,
                                 2,
                                 5,
                                 static_cast<uint16_t>(8 + i / 3600 % 12),
                                 static_cast<uint16_t>(i / 60 % 60),
                                 static_cast<uint16_t>(i % 60),
                                 0};
        if (doc.store.AddRecord(m) == CMeasurementStore::kNoFreeId)
            break;
    }
    ScriptedDialogs dialogs;
    return doc.SaveReport(argv[1], dialogs) ? 0 : 1;
}
