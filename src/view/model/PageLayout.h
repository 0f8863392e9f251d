#pragma once
// PageLayout: where everything of a report page lies, from the page size, the collapse flags
// and the visible columns. Pure arithmetic over injected text metrics, so the screen, the
// printer and the tests share it.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A rectangle in page pixels.
struct PageRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const PageRect&) const = default;
};

// The fonts of the page.
enum class PageFont { Title, Label, Value, Cell, ColumnTitle };

// Text widths in pixels; the screen measures with its fonts, tests with a fixed pitch.
class TextMetrics
{
public:
    virtual ~TextMetrics() = default;
    virtual int Width(PageFont font, const std::u16string& text) const = 0;
};

inline constexpr int kRowHeight = 20;
inline constexpr int kEdgeBarWidth = 7;
inline constexpr int kCollapseBoxSize = 11;
inline constexpr int kCollapsedBarHeight = 25;
inline constexpr int kScrollBarThickness = 15;
inline constexpr int kButtonStripHeight = 46;
inline constexpr int kHeaderBoxWidth = 500;
inline constexpr int kHeaderBoxHeight = 135;
inline constexpr int kColumnSlots = 14;
inline constexpr int kCommentColumnWidth = 330;
inline constexpr int kMinColumnWidth = 165;

// The banner for a page width: {0, 0} when the page is too narrow for one.
struct BannerSize {
    int width = 0;
    int height = 0;
    bool operator==(const BannerSize&) const = default;
};
BannerSize BannerFor(int pageWidth);

// The page's title as the screen shows it: cut to "first n (...) last n" characters when wider
// than the box, " *" appended while modified. `width` measures in the title font.
std::u16string ShortTitle(const std::u16string& title, int boxWidth, bool modified,
                          const TextMetrics& metrics);

// The report note on at most two lines of `lineWidth` pixels in the cell font.
std::pair<std::u16string, std::u16string> SplitNote(const std::u16string& note, int lineWidth,
                                                    const TextMetrics& metrics);

// One visible column: its bit and title (see report/TableColumns).
struct ColumnInput {
    int64_t bit = 0;
    std::u16string title;
};

struct LayoutInput {
    int pageWidth = 0;
    int pageHeight = 0;
    int clientWidth = 0; // the window's client width (the table's right edge stays inside it)
    bool printer = false;
    bool hasGraph = false; // graphKind != 0
    bool headerCollapsed = false;
    bool graphCollapsed = false;
    bool tableCollapsed = false;
    std::vector<ColumnInput> columns;
    std::u16string recordName; // the identifier base of the next record (widens the ID column)
    int64_t recordCount = 0;
    int horizontalOffset = 0; // the table's own horizontal scroll position
};

struct ColumnSlot {
    int64_t bit = 0; // 0: empty slot
    PageRect rect;
    std::u16string title;
};

struct ScrollBarLayout {
    bool visible = false;
    PageRect rect;
    int range = 0; // vertical: highest first row; horizontal: total width
    int page = 0;  // vertical: rows per page; horizontal: visible width
};

struct PageLayout {
    int width = 0;
    int height = 0;
    BannerSize banner;
    PageRect titleBand;
    PageRect titleBox;
    int titleFontHeight = 0;
    // Sections: the collapse box, the section area (the bar when collapsed) and the rule above.
    PageRect headerCollapseBox, headerArea, headerLeftBox, headerRightBox;
    int headerLeftLabelWidth = 0, headerRightLabelWidth = 0;
    // Where header values and the note start and how wide they run (0.6 x the box, kept
    // inside the box).
    PageRect headerLeftValues, headerRightValues, noteArea;
    PageRect graphCollapseBox, graphArea, graphRule;
    PageRect tableCollapseBox, tableArea, tableRule;
    PageRect innerArea;   // table cells and titles
    PageRect buttonStrip; // acquisition buttons and progress (screen only)
    std::array<ColumnSlot, kColumnSlots> columns{};
    int columnCount = 0;
    int totalColumnWidth = 0;
    int cellClipLeft = 0; // cells never draw left of this
    int rowSlots = 0;     // rows of the inner area, the title row included
    ScrollBarLayout vScroll;
    ScrollBarLayout hScroll;

    // Display-list row under page y (-1 for the title row and outside the table).
    int64_t RowAt(int y, int64_t firstVisibleRow) const;
    // Slot index of the column under page x, -1 when none.
    int SlotAt(int x) const;
    // The rectangle of visible row r (0 = the first visible row) in slot s.
    PageRect CellRect(int visibleRow, int slot) const;
    // How many rows fit below the title row.
    int VisibleRowCapacity() const { return rowSlots > 1 ? rowSlots - 1 : 0; }
};

PageLayout LayoutPage(const LayoutInput& input, const TextMetrics& metrics);

// The page only grows: at least the client size, never smaller than before.
std::pair<int, int> GrownPageSize(int pageWidth, int pageHeight, int clientWidth, int clientHeight);
