#pragma once
// The type page of the new-report wizard: which sensors each report family offers, the
// settings a family starts with, and the description shown for a choice.
#include <cstdint>
#include <string>
#include <vector>

// What choosing a family sets before the user visits the optional pages.
struct FamilyDefaults {
    int64_t graphKind = 0;
    int64_t tableColumns = 0;
};
FamilyDefaults DefaultsOfFamily(int64_t family);

// The sensor items under a family item, in tree order; none for the drift check.
std::vector<int64_t> SensorsOfFamily(int64_t family);
// The family items in tree order (1 to 4).
std::vector<int64_t> TypeFamilies();
inline constexpr int64_t kDriftCheckSensor = 0;

// Tree items carry family × 256 + sensor; a family item carries family × 256.
inline int64_t TypeItemValue(int64_t family, int64_t sensor)
{
    return family * 256 + sensor;
}

struct TypeChoice {
    int64_t family = -1;
    int64_t sensor = -1;
};
// A selected tree item: a family item gives sensor -1, except the drift check, which takes
// any sensor (0).
TypeChoice TypeChoiceOf(int64_t itemValue, bool familyItem);

// The description box under the type tree.
std::u16string TypeDescription(const TypeChoice& choice);

// Whether a family/sensor pair is one the type page offers.
bool SensorOffered(int64_t family, int64_t sensor);
