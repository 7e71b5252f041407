#pragma once
// Shared pieces of the simulated platform's own tests: a fixture that starts each test from a given
// world, and small helpers to read the snapshot and pump.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "QZMacCoreSim.h"
#include "platform/ISO8601.h"
#include "platform/Platform.h"

namespace simtest {

inline nlohmann::json snapshot() {
    char* text = QZSim_Snapshot();
    nlohmann::json parsed = nlohmann::json::parse(text);
    std::free(text);
    return parsed;
}

class SimTest : public ::testing::Test {
  protected:
    void SetUp() override { load(initialWorld()); }
    void TearDown() override {
        QZSim_LoadWorld(nullptr);
        QZSim_SetLogSink(nullptr);
    }
    // The world of the test; null for the built-in default world.
    virtual const char* initialWorld() const { return nullptr; }

    void load(const char* json) { ASSERT_TRUE(QZSim_LoadWorld(json)) << QZSim_LastError(); }
    void act(const std::string& json) { ASSERT_TRUE(QZSim_Act(json.c_str())) << QZSim_LastError(); }
    int pump() { return QZSim_Pump(); }
    platform::Platform& p() { return platform::current(); }
};

}  // namespace simtest
