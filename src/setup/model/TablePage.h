#pragma once
// The table page of the wizard and the table settings dialog: one box per table column.
#include <cstdint>
#include <string>
#include <vector>

struct ColumnBox {
    int64_t bit = 0;
    const char16_t* text = u"";
};
// The eleven boxes of the wizard's page, in page order.
const std::vector<ColumnBox>& TableColumnBoxes();
inline constexpr char16_t kGpsBoxText[] = u"GPS Long && Lat:";

// Leaving the wizard's page: the columns of the ticked boxes alone (no GPS columns).
int64_t ColumnsFromBoxes(int64_t ticked);
// The settings dialog's GPS box is ticked when either GPS column is shown.
bool GpsTicked(int64_t tableColumns);
// OK of the settings dialog: the ticked boxes, and both GPS columns or neither.
int64_t SettingsColumns(int64_t ticked, bool gps);
