// How each scheme takes part in the tests that run every built scheme: the
// rows of kSchemeCases (tests/bbm/test_scheme_rules.cpp), one per scheme.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bbm/scheme_kit.h"

namespace bbmtest {

struct SchemeCase {
    uint32_t id;
    bool avoidsBadBlocks;
    std::vector<std::pair<std::string, uint32_t>> params;
    Geometry geometry;
    // Text job parameters (SFStringGet).
    std::vector<std::pair<std::string, std::string>> texts = {};
    // Fills the kit's image before the scheme is built, for schemes that read
    // boot or partition tables out of the image (null: the kit's pattern).
    void (*buildImage)(std::vector<uint8_t>& image, const Geometry& g) = nullptr;
    // The scheme needs block 0 good on every socket (its random patterns
    // keep block 0 good).
    bool block0Good = false;
    // A bad block among the first goodFirstBlocks blocks fails its socket
    // (the target's boot or control blocks): runs in which every socket
    // must pass keep those blocks good.
    uint32_t goodFirstBlocks = 0;
};

// The row of a scheme id, or null.
const SchemeCase* SchemeCaseFor(uint32_t id);

}  // namespace bbmtest
