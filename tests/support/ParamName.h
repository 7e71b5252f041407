#pragma once
// Case names for value-parameterised tests from their printed values: "3_2024_03_04T10_00_00_01_00"
// for the fourth case, 2024-03-04T10:00:00+01:00. Short and readable in ctest's list, where the
// printed value itself is left out (it may be a dump of bytes).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace qztest {

// The case's index, then its text with letters and digits kept and every run of other characters
// one "_", at most 48 characters of it; the index keeps names apart that differ only in punctuation.
inline std::string caseName(size_t index, const std::string& text) {
    std::string name = std::to_string(index);
    bool gap = true;
    for (char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept) {
            if (gap) name += '_';
            name += c;
        }
        gap = !kept;
        if (name.size() >= 52) break;
    }
    return name;
}

// For INSTANTIATE_TEST_SUITE_P: names each case by its printed value.
struct PrintedName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return caseName(info.index, ::testing::PrintToString(info.param));
    }
};

}  // namespace qztest
