// The simulated platform's file operations (platform/sim/Files.h): joins and generic forms as
// std::filesystem made them, the temporary folder as the C++ library chose it, folders made once,
// files written whole, folder removal that stays inside the folder; and the identity key's temporary
// folder, made in the system's temporary folder and gone with its world.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "platform/sim/Files.h"
#include "platform/sim/Signing.h"
#include "sim_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace files = platform::sim::files;

// A path's UTF-8 text, the form the plug-in's paths take on every platform.
std::string utf8(const fs::path& path) {
    // In C++20 u8string gives char8_t elements, a type apart from char, so the bytes are copied
    // one by one into a std::string, unchanged.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path fromUTF8(const std::string& text) {
    // The char8_t text tells the path that it is UTF-8. A plain std::string would be read in the
    // narrow native encoding on Windows, and names such as "zoë k" could come out wrong.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string readFile(const fs::path& path) {
    // Binary mode keeps Windows from translating line ends, so the bytes compare exactly. A file
    // that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> entries(const fs::path& folder) {
    // A set, because directory iteration has no specified order. Just the folder's direct entries
    // are listed, by name, and a folder that cannot be opened throws.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(utf8(entry.path().filename()));
    return names;
}

// Sets (or, with nothing, unsets) an environment variable for the test's length; the suite runs as one
// process under Wine, so each is put back as it was.
class ScopedVariable {
  public:
    // The old value is read in the initialiser list, before the body overwrites the variable.
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name), m_old(get(name)) {
        set(name, value);
    }
    // An old value of nullopt unsets the variable again, so one that did not exist before does not
    // stay behind as an empty one.
    ~ScopedVariable() { set(m_name.c_str(), m_old); }
    // A copy would put the old value back a second time, possibly over a later setting.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
#ifdef _WIN32
    // The wide calls, for values outside the ANSI code page.
    static std::optional<std::string> get(const char* name) {
        const std::wstring wideName = fs::path(name).wstring();
        // With no buffer the call returns the size needed, counting the terminating null, or 0
        // when there is no such variable.
        const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        // The second call returns the length without the null, so the resize drops the terminator:
        // for "ab" the size is 3 and the final length 2.
        value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
        return utf8(fs::path(value));
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        // A null value deletes the variable. The temporary wide strings live to the end of the
        // full expression, so both pointers hold for the call.
        SetEnvironmentVariableW(fs::path(name).wstring().c_str(),
                                value ? fromUTF8(*value).wstring().c_str() : nullptr);
    }
#else
    static std::optional<std::string> get(const char* name) {
        const char* value = std::getenv(name);
        // The text is copied at once, since a later setenv may invalidate getenv's pointer. A
        // variable set to nothing gives an empty string, not nullopt.
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            // The final 1 lets setenv replace a value already there; with 0 it would leave the old
            // one.
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
#endif
    std::string m_name;
    std::optional<std::string> m_old;
};

// A folder of the test's own in the system's temporary folder, removed after it.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        // The test's name and a random number keep runs apart, including from folders left by an
        // earlier run. The path is fixed here, before a test body changes the temporary folder
        // variables.
        m_scratch =
            fs::temp_directory_path() /
            ("qz-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(random()));
        fs::create_directories(m_scratch);
    }
    void TearDown() override {
        // With an error code remove_all does not throw for file system errors, so a failed
        // clean-up does not fail the test.
        std::error_code ignored;
        fs::remove_all(m_scratch, ignored);
    }
    fs::path m_scratch;
};

TEST(FilesPathsTest, JoinsAndGenericFormsReadAsStdFilesystemMadeThem) {
    struct Case {
        const char* folder;
        const char* joined;
        const char* generic;
    };
    // Joining keeps the folder's text and adds a separator only where one is needed: "/tmp//"
    // becomes "/tmp//identity.cer". The generic form then reduces each run of separators to one
    // slash, giving "/tmp/identity.cer", but leaves "." and ".." unresolved. An empty folder gets
    // no separator, which would turn a relative name into an absolute one. On Windows one
    // character before a colon counts as a drive, so "1:" takes no separator while "ab:" does.
    const Case cases[] = {
        {"", "identity.cer", "identity.cer"},
        {"/", "/identity.cer", "/identity.cer"},
#ifdef _WIN32
        {".", ".\\identity.cer", "./identity.cer"},
        {"./a/../b", "./a/../b\\identity.cer", "./a/../b/identity.cer"},
        {"//tmp", "//tmp\\identity.cer", "/tmp/identity.cer"},
        {"///tmp//a///b", "///tmp//a///b\\identity.cer", "/tmp/a/b/identity.cer"},
        {"/tmp", "/tmp\\identity.cer", "/tmp/identity.cer"},
        {"/tmp/", "/tmp/identity.cer", "/tmp/identity.cer"},
        {"/tmp//", "/tmp//identity.cer", "/tmp/identity.cer"},
        {"rel", "rel\\identity.cer", "rel/identity.cer"},
        {"a\\", "a\\identity.cer", "a/identity.cer"},
        // GetTempPath's form, with its final backslash.
        {"C:\\users\\ann\\Temp\\", "C:\\users\\ann\\Temp\\identity.cer", "C:/users/ann/Temp/identity.cer"},
        {"C:\\users\\ann\\Temp\\qzsim-identity-0a1b2c3d4e5f",
         "C:\\users\\ann\\Temp\\qzsim-identity-0a1b2c3d4e5f\\identity.cer",
         "C:/users/ann/Temp/qzsim-identity-0a1b2c3d4e5f/identity.cer"},
        {"C:/keys", "C:/keys\\identity.cer", "C:/keys/identity.cer"},
        {"C:/x\\y/", "C:/x\\y/identity.cer", "C:/x/y/identity.cer"},
        {"C:\\\\x\\\\\\y", "C:\\\\x\\\\\\y\\identity.cer", "C:/x/y/identity.cer"},
        // A bare drive is a root name: no separator after it.
        {"C:", "C:identity.cer", "C:identity.cer"},
        {"1:", "1:identity.cer", "1:identity.cer"},
        {"C:\\", "C:\\identity.cer", "C:/identity.cer"},
        {"C:x", "C:x\\identity.cer", "C:x/identity.cer"},
        {"ab:", "ab:\\identity.cer", "ab:/identity.cer"},
        {"\\\\server\\share", "\\\\server\\share\\identity.cer", "/server/share/identity.cer"},
        {"\\\\?\\C:\\x", "\\\\?\\C:\\x\\identity.cer", "/?/C:/x/identity.cer"},
#else
        {".", "./identity.cer", "./identity.cer"},
        {"./a/../b", "./a/../b/identity.cer", "./a/../b/identity.cer"},
        {"//tmp", "//tmp/identity.cer", "/tmp/identity.cer"},
        {"///tmp//a///b", "///tmp//a///b/identity.cer", "/tmp/a/b/identity.cer"},
        {"/tmp", "/tmp/identity.cer", "/tmp/identity.cer"},
        {"/tmp/", "/tmp/identity.cer", "/tmp/identity.cer"},
        {"/tmp//", "/tmp//identity.cer", "/tmp/identity.cer"},
        {"rel", "rel/identity.cer", "rel/identity.cer"},
        // A backslash is part of a name, a drive is a name.
        {"a\\", "a\\/identity.cer", "a\\/identity.cer"},
        {"C:", "C:/identity.cer", "C:/identity.cer"},
        {"C:\\x\\", "C:\\x\\/identity.cer", "C:\\x\\/identity.cer"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string joined = files::join(c.folder, "identity.cer");
        EXPECT_EQ(joined, c.joined);
        // The generic form is taken from the joined path, so a fault in joining can show up in
        // both checks.
        EXPECT_EQ(files::genericForm(joined), c.generic);
    }
}

#ifndef _WIN32
TEST_F(FilesTest, TemporaryFolderIsTheFirstOfTheVariablesSetElseTmp) {
    // Here a is the scratch folder itself, b a folder within it and file a plain file, which makes
    // two distinct valid answers and one that exists without being a folder.
    const std::string a = m_scratch.string(), b = (m_scratch / "b").string(),
                      file = (m_scratch / "file").string();
    fs::create_directory(b);
    std::ofstream(file) << "x";
    struct Case {
        const char* what;
        std::optional<std::string> tmpdir, tmp, temp, tempdir;
        std::string expected;
    };
    // The columns stand in order of precedence: TMPDIR, TMP, TEMP, TEMPDIR. With TMPDIR naming a
    // plain file and TMP naming a, the answer is "" and not a, because the search stops at the
    // first variable set.
    const Case cases[] = {
        {"TMPDIR first", a, b, b, b, a},
        {"as written, final slash kept", a + "/", std::nullopt, std::nullopt, std::nullopt, a + "/"},
        {"TMP next", std::nullopt, b, a, a, b},
        {"TEMP next", std::nullopt, std::nullopt, a, b, a},
        {"TEMPDIR last", std::nullopt, std::nullopt, std::nullopt, b, b},
        {"none set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "/tmp"},
        // The first one set is the answer, even when it names no folder.
        {"empty", "", a, a, a, ""},
        {"a file", file, a, a, a, ""},
        {"missing", a + "/none", b, b, b, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All four are set or unset for every row, so the machine's own values cannot decide the
        // answer. They are put back at the end of each pass.
        ScopedVariable tmpdir("TMPDIR", c.tmpdir), tmp("TMP", c.tmp), temp("TEMP", c.temp),
            tempdir("TEMPDIR", c.tempdir);
        EXPECT_EQ(files::temporaryFolder(), c.expected);
    }
}
#else
TEST_F(FilesTest, TemporaryFolderIsGetTempPathsInUTF8) {
    const std::string folder = utf8(m_scratch / u8"zoë k");
    fs::create_directory(fromUTF8(folder));
    {
        ScopedVariable tmp("TMP", folder);
        // The folder was given without a final separator, and the system's answer carries one.
        EXPECT_EQ(files::temporaryFolder(), folder + "\\");
    }
    {
        ScopedVariable tmp("TMP", folder + "\\none");
        // A folder that does not exist gives an empty answer, as in the test for the other
        // platforms.
        EXPECT_EQ(files::temporaryFolder(), "");
    }
}
#endif

TEST_F(FilesTest, FoldersAreMadeOnceAndFilesWrittenWhole) {
    // Not ASCII: on Windows the texts must reach the system as UTF-8 read.
    const std::string folder = utf8(m_scratch / u8"zoë k");
    const std::string file = files::join(folder, "identity.cer");
    EXPECT_FALSE(files::isFolder(folder));
    ASSERT_TRUE(files::makeFolder(folder));
    EXPECT_TRUE(fs::is_directory(fromUTF8(folder)));
    EXPECT_TRUE(files::isFolder(folder));
    // A final slash does not stop a folder from being recognised.
    EXPECT_TRUE(files::isFolder(folder + "/"));
    // Making a folder that already exists fails, so success tells the caller that this very call
    // created it.
    EXPECT_FALSE(files::makeFolder(folder)) << "made once";

    ASSERT_TRUE(files::writeFile(file, "certificate", 11));
    EXPECT_EQ(readFile(fromUTF8(file)), "certificate");
    // Five bytes over eleven: without truncation the tail "ficate" would remain. The null in the
    // middle shows that the length given decides how much is written, not the end of a C string.
    ASSERT_TRUE(files::writeFile(file, "key\0x", 5));
    EXPECT_EQ(readFile(fromUTF8(file)), std::string("key\0x", 5)) << "truncated, then written whole";
    EXPECT_FALSE(files::isFolder(file));
    // A plain file holding the name blocks the folder too.
    EXPECT_FALSE(files::makeFolder(file));
    EXPECT_FALSE(files::isFolder(""));
    // Missing parents are not made, neither for a folder here nor for a file on the next line.
    EXPECT_FALSE(files::makeFolder(files::join(files::join(folder, "none"), "inner")));
    EXPECT_FALSE(files::writeFile(files::join(files::join(folder, "none"), "identity.cer"), "x", 1));

    files::removeFile(file);
    EXPECT_FALSE(fs::exists(fromUTF8(file)));
    files::removeFile(file);  // nothing there: nothing happens
    // This works because the file was removed above and the folder is now empty.
    files::removeFile(folder);
    EXPECT_FALSE(fs::exists(fromUTF8(folder))) << "an empty folder goes too, as with std::filesystem::remove";
}

TEST_F(FilesTest, RemovingAFolderTakesItsFilesAndNothingOutsideIt) {
    const fs::path outside = m_scratch / "outside";
    fs::create_directory(outside);
    std::ofstream(outside / "keep.txt") << "kept";
    const fs::path folder = m_scratch / "qzsim-identity-0a1b2c3d4e5f";
    fs::create_directory(folder);
    std::ofstream(folder / "identity.cer") << "certificate";
    std::ofstream(folder / "authority.pem") << "authority";
#ifndef _WIN32  // links need a privilege on Windows
    // Both links lead out of the folder. Removal must delete the links themselves and leave
    // keep.txt and its folder alone.
    fs::create_symlink(outside / "keep.txt", folder / "file-link");
    fs::create_directory_symlink(outside, folder / "folder-link");
#endif
    files::removeFolder(folder.string());
    // symlink_status looks at the path without following it, so even a dangling link left in the
    // folder's place would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(entries(outside), (std::set<std::string>{"keep.txt"}));
    EXPECT_EQ(readFile(outside / "keep.txt"), "kept");

    // A folder inside is not entered, and keeps the folder there.
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "x") << "x";
    std::ofstream(folder / "identity.cer") << "certificate";
    files::removeFolder(folder.string());
    // Removal is not all or nothing: identity.cer is gone although the inner folder keeps its
    // parent from being deleted.
    EXPECT_EQ(entries(folder), (std::set<std::string>{"inner"}));
    EXPECT_EQ(entries(folder / "inner"), (std::set<std::string>{"x"}));

    files::removeFolder((m_scratch / "none").string());  // nothing there: nothing happens
#ifndef _WIN32
    // A link in the folder's place leads elsewhere: neither it nor what it leads to is touched.
    fs::create_directory_symlink(outside, m_scratch / "link");
    files::removeFolder((m_scratch / "link").string());
    // is_symlink examines the link and not its target, so this fails if the link was deleted,
    // while the next check fails if it was followed.
    EXPECT_TRUE(fs::is_symlink(m_scratch / "link"));
    EXPECT_EQ(entries(outside), (std::set<std::string>{"keep.txt"}));
#endif
}

// Gives a world test a scratch path to use as the temporary folder. The base fixture is torn down
// first and the scratch folder deleted after it, so whatever the simulation still does in that
// step finds the folder in place.
class IdentityFolderTest : public simtest::SimTest {
  protected:
    void TearDown() override {
        SimTest::TearDown();
        std::error_code ignored;
        fs::remove_all(m_scratch, ignored);
    }
    // Asks the local player for the verification items and runs pump so that the answer arrives
    // before returning. The callback writes to a local by reference, so it must not run later than
    // that. No callback, or one without a URL, gives "(no answer)", which fails the comparisons as
    // readable text.
    std::string requestURL() {
        std::optional<std::string> url;
        p().localPlayer()->fetchItemsForIdentityVerificationSignature(
            [&](std::optional<std::string> u, auto, auto, uint64_t, platform::ErrorPtr error) {
                EXPECT_FALSE(error);
                url = u;
            });
        pump();
        return url.value_or("(no answer)");
    }
    // Worked out when the fixture is constructed, before the test redirects the temporary folder,
    // so it lies in the original one. Nothing is created on disk here.
    fs::path m_scratch =
        fs::temp_directory_path() / ("qz-identity-folder-" + std::to_string(std::random_device()()));
};

// The key's certificate goes into a folder of its own in the system's temporary folder (TMPDIR, TMP on
// Windows), named in the URL as UTF-8, and the folder goes with the world.
TEST_F(IdentityFolderTest, TheKeysFolderIsMadeInTheTemporaryFolderAndGoesWithItsWorld) {
    const fs::path temporary = m_scratch / u8"zoë k";
    fs::create_directories(temporary);
    const std::string base = m_scratch.generic_string();
    // The expected URL is built by plain concatenation, which holds only if the base has no
    // character needing percent-encoding. That leaves "zoë k" as the one encoded part: ë is the
    // UTF-8 bytes C3 AB, and the space is 20.
    ASSERT_TRUE(std::regex_match(base, std::regex("[A-Za-z0-9/:._~-]+"))) << "nothing to encode: " << base;
#ifdef _WIN32
    ScopedVariable variable("TMP", utf8(temporary));
    // A Windows base starts with a drive letter, so the third slash is written out; elsewhere the
    // base brings its own leading slash.
    const std::string folderURL = "file:///" + base + "/zo%C3%AB%20k/";
#else
    ScopedVariable variable("TMPDIR", utf8(temporary));
    const std::string folderURL = "file://" + base + "/zo%C3%AB%20k/";
#endif
    ASSERT_TRUE(QZSim_SetPublicKeyLocation(nullptr, nullptr));
    load(R"({"now": "2025-01-01T00:00:00Z"})");
    const std::string url = requestURL();
    // Without signing the URL still has an answer, naming identity.cer directly in the temporary
    // folder, but neither a folder nor a file is made.
    if (!platform::sim::signingAvailable()) {
        EXPECT_EQ(url, folderURL + "identity.cer");
        EXPECT_EQ(entries(temporary), std::set<std::string>{});
        return;
    }
    // This must hold before the next line cuts the prefix off, since substr throws when the start
    // lies past the end.
    ASSERT_EQ(url.compare(0, folderURL.size(), folderURL), 0) << url;
    const std::string rest = url.substr(folderURL.size());
    // The folder's name ends in exactly twelve lowercase hexadecimal digits, which tell one
    // world's folder from another's.
    ASSERT_TRUE(std::regex_match(rest, std::regex("qzsim-identity-[0-9a-f]{12}/identity\\.cer"))) << rest;
    const std::string name = rest.substr(0, rest.find('/'));
    EXPECT_EQ(entries(temporary), std::set<std::string>{name});
    EXPECT_EQ(entries(temporary / name), (std::set<std::string>{"authority.pem", "identity.cer"}));
    EXPECT_EQ(requestURL(), url) << "published once for the world";

    load(R"({"now": "2025-01-01T00:00:00Z"})");
    // Checked before the new world is asked for a URL, so it also shows that loading alone makes
    // no folder; the request below does.
    EXPECT_EQ(entries(temporary), std::set<std::string>{}) << "gone with its world";
    const std::string next = requestURL();
    EXPECT_NE(next, url) << "the next world's own folder";
    // One entry means the second world's folder stands alone, with nothing left of the first.
    EXPECT_EQ(entries(temporary).size(), 1u);
    // Loading a null world ends the current one as well, and its folder goes without another world
    // taking its place.
    QZSim_LoadWorld(nullptr);
    EXPECT_EQ(entries(temporary), std::set<std::string>{});
}

}  // namespace
