// The built library as a game meets it: loaded with dlopen (LoadLibrary on Windows), reached only
// through its symbols. The two constants are data symbols pointing at their texts, and the output
// functions work across the boundary.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "e2e/LoadedLibrary.h"

namespace {

std::vector<std::string> s_entries;

void onLine(const char* line) {
    s_entries.push_back(std::string("log ") + line);
}

class Library : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opened once and never closed, as a game keeps the plug-in for the life of its process
        // (unloading is the Reload test's).
        static const qze2e::LoadedLibrary* const library = new qze2e::LoadedLibrary(QZ_LIBRARY_PATH);
        m_library = library;
        m_handle = library->handle();
        ASSERT_NE(m_handle, nullptr) << library->error();
        symbol<void (*)(void)>("QZSim_ResetPlugin")();
        s_entries.clear();
    }
    void TearDown() override {
        if (m_handle == nullptr) return;
        symbol<void (*)(void)>("QZSim_ResetPlugin")();
        symbol<void (*)(void (*)(const char*))>("QZSim_SetLogSink")(nullptr);
    }

    template <class T>
    T symbol(const char* name) {
        void* address = m_library->symbol(name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<T>(address);
    }

    const qze2e::LoadedLibrary* m_library = nullptr;
    void* m_handle = nullptr;
};

TEST_F(Library, ExportsTheTwoConstantsAsPointersToTheirTexts) {
    auto cloudDidChange = symbol<const char* const*>("QZCloud_CloudDidChange");
    auto loginDomain = symbol<const char* const*>("ERROR_DOMAIN_QZLOGIN");
    ASSERT_NE(cloudDidChange, nullptr);
    ASSERT_NE(loginDomain, nullptr);
    EXPECT_STREQ(*cloudDidChange, "Native_CloudDidChange");
    EXPECT_STREQ(*loginDomain, "QZLoginErrorDomain");
}

TEST_F(Library, ReportsATestErrorThroughThePlatformLogOnlyInADevelopmentBuild) {
    auto setLogSink = symbol<void (*)(void (*)(const char*))>("QZSim_SetLogSink");
    auto setDevelopmentBuild = symbol<void (*)(uint8_t)>("SetDevelopmentBuild");
    auto testNativeLogError = symbol<void (*)(void)>("Unity_TestNativeLogError");
    ASSERT_TRUE(setLogSink && setDevelopmentBuild && testNativeLogError);
    setLogSink(&onLine);
    testNativeLogError();
    setDevelopmentBuild(0x80);
    testNativeLogError();
    ASSERT_EQ(s_entries.size(), 1u);
    EXPECT_EQ(s_entries[0].rfind("log Test Native LogError code: -1, domain: ", 0), 0u) << s_entries[0];
}

}  // namespace
