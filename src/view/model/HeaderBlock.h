#pragma once
// The page header's label and value texts, and the wrapping of a value to its column.
#include <string>
#include <vector>

#include "view/model/PageLayout.h"

class CCorvaneDoc;
struct TableFormat;

struct HeaderLine {
    std::u16string label;
    std::u16string value;
};

struct HeaderBlock {
    std::vector<HeaderLine> left;  // author, creation, modification, file path (the note follows)
    std::vector<HeaderLine> right; // type, measurement, sensor, specific correction, drift[, constant]
};

HeaderBlock HeaderTexts(const CCorvaneDoc& doc, const TableFormat& format);

// A header value on lines of `width` pixels at the estimate of 0.4 x font height per
// character; a line feed starts a new line.
std::vector<std::u16string> WrapHeaderValue(const std::u16string& text, int width, int fontHeight);

// Where one header box's labels and values go: the label column is as wide as the layout's
// base label or the widest label it shows, whichever is wider, so that no label runs into its
// value; the values follow 4 px after it, no wider than the layout gave them nor past the box.
struct HeaderColumn {
    int labelWidth = 0;
    PageRect values;
};
HeaderColumn HeaderColumnOf(const PageRect& box, int baseLabelWidth, const PageRect& values,
                            const std::vector<HeaderLine>& lines, const TextMetrics& metrics);
