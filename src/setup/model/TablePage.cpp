/*
 * Lists the table's column boxes and converts between ticks and a bit mask of columns. The two GPS
 * columns have no box in the list, so they are tested and added separately.
 */
#include "setup/model/TablePage.h"

#include "core/TableColumn.h"

const std::vector<ColumnBox>& TableColumnBoxes()
{
    static const std::vector<ColumnBox> boxes = {
        {ColSampleId, u"identifier:"},
        {ColPosition, u"position (x,y):"},
        {ColDepth, u"depth (z):"},
        {ColTime, u"acquisition time:"},
        {ColDate, u"acquisition date:"},
        {ColRawMeas, u"raw measurement:"},
        {ColMeas, u"corrected measurement:"},
        {ColSampleVariable, u"Sample variable (mass,fill height,diameter...):"},
        {ColCorrFactor, u"correction factor:"},
        {ColCorrOffset, u"correction offset:"},
        {ColComment, u"comment:"},
    };
    return boxes;
}

int64_t ColumnsFromBoxes(int64_t ticked)
{
    int64_t columns = 0;
    // Only bits with a box get through, so latitude and longitude bits in ticked are dropped.
    for (const ColumnBox& box : TableColumnBoxes())
        if (ticked & box.bit)
            columns |= box.bit;
    return columns;
}

bool GpsTicked(int64_t tableColumns)
{
    return (tableColumns & (ColLatitude | ColLongitude)) != 0;
}

int64_t SettingsColumns(int64_t ticked, bool gps)
{
    return ColumnsFromBoxes(ticked) | (gps ? (ColLatitude | ColLongitude) : 0);
}
