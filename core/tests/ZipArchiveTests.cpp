/*
 * Tests the ZIP writer and reader end to end. Archives come from minizip, the zip tool, Python's
 * zipfile or ZipArchive itself, and some are patched byte by byte before ZipArchive extracts them.
 * A Recorder delegate collects each reported error and its text. Expectations cover resolving
 * entry names below the target, choosing Zip64, converting DOS times, validating the central
 * directory, size limits in the decoder, permissions, passwords and overwrite decisions. The
 * helpers at the top read and patch records at the fixed little-endian offsets of the format:
 * local headers (PK\x03\x04), central records (PK\x01\x02) and end records.
 */
#include "core/DosTime.h"
#include "core/ZipArchive.h"
#include "core/ZipArchiveDelegate.h"
#include "core/Utf8.h"
#include "core/ZipDirectory.h"
#include "core/ZipEntryDecoder.h"
#include "core/ZipEntryName.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>

#include <unzip.h>
#include <zip.h>
#include <zlib.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// One entry for craftZip. rawName goes into the header byte for byte. method is the zlib method
// number: 0 stores the content and Z_DEFLATED deflates it.
struct CraftedEntry {
    std::string rawName;
    std::string content;
    int method = Z_DEFLATED;
};

// Writes an archive entry by entry through minizip, names as raw bytes (no UTF-8 flag).
void craftZip(const std::string& path, const std::vector<CraftedEntry>& entries)
{
    // Builds a new archive at path. ASSERT_* inside a void helper returns from the helper only, so
    // on failure the caller keeps running while gtest still marks the test failed.
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(z);
    for (auto& e : entries) {
        zip_fileinfo info{};
        // tm_zip order is seconds, minutes, hours, day, zero-based month, year, so every entry is
        // dated 12:00:00 on 1 June 2020.
        info.tmz_date = {0, 0, 12, 1, 5, 2020};
        // A stored entry (method 0) gets level 0 and any other gets the default level. With no
        // extra fields and no comment, the name is the only variable part of each header, and the
        // final 0 keeps the headers classic rather than Zip64.
        ASSERT_EQ(ZIP_OK,
                  zipOpenNewFileInZip64(z, e.rawName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                        e.method ? Z_DEFAULT_COMPRESSION : 0, 0));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(z, e.content.data(), static_cast<unsigned>(e.content.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(z));
    }
    ASSERT_EQ(ZIP_OK, zipClose(z, nullptr));
}

// Flips two bytes in the middle of the first entry's data.
void damageFirstEntry(const std::string& path)
{
    // Assumes the file starts with the first entry's local header, as zip and minizip output does.
    auto bytes = readFile(path);
    auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    // The compressed size is the 32-bit field at offset 18 of that local header, read as two
    // 16-bit halves.
    size_t compressed = u16(18) | u16(20) << 16;
    // Data starts after the 30-byte fixed header, the name (length at 26) and the extra field
    // (length at 28). For example, a 5-byte name, no extra field and 100 compressed bytes give 30
    // + 5 + 0 + 50 = 85.
    size_t middle = 30 + u16(26) + u16(28) + compressed / 2;
    // XOR with 0x55 is sure to change both bytes, so the stored data no longer matches its CRC or
    // its deflate stream.
    bytes[middle] ^= 0x55;
    bytes[middle + 1] ^= 0x55;
    writeFile(path, bytes);
}

// What listZip keeps per entry: the name, the general-purpose flag (bit 0 marks encryption) and
// minizip's full info, including the DOS date split into tmu_date.
struct ListedEntry {
    std::string name;
    uLong flag = 0;
    unz_file_info64 info{};
};

// Lists entries in directory order with minizip's reader. An archive it cannot open yields an
// empty list.
std::vector<ListedEntry> listZip(const std::string& path)
{
    std::vector<ListedEntry> out;
    unzFile u = unzOpen64(path.c_str());
    if (!u) return out;
    for (int err = unzGoToFirstFile(u); err == UNZ_OK; err = unzGoToNextFile(u)) {
        ListedEntry e;
        char name[1024];
        unzGetCurrentFileInfo64(u, &e.info, name, sizeof name, nullptr, 0, nullptr, 0);
        e.name = name;
        e.flag = e.info.flag;
        out.push_back(e);
    }
    unzClose(u);
    return out;
}

// Joins the names in sorted byte order with single spaces, so expectations do not depend on the
// order in which the writer walked a folder.
std::string sortedNames(const std::vector<ListedEntry>& entries)
{
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

// Keeps every reported error in two forms: the texts joined with '|', which tests compare whole,
// and the ZipError values, whose kind, method and entry name tests inspect.
struct Recorder : ZipArchiveDelegate {
    std::string messages;
    std::vector<ZipError> errors;
    void ErrorMessage(const ZipError& error) override
    {
        messages += (messages.empty() ? "" : "|") + error.text();
        errors.push_back(error);
    }
};

TEST(ZipEntryNameTest, ResolvesNamesBelowTheTarget)
{
    // path is the components joined with '/', and it is empty when the name is refused or has
    // nothing in it. escapes marks names that would leave the target or that contain a NUL byte.
    // text is the decoded display name.
    struct Case {
        std::string raw;
        std::string path;
        bool folder;
        bool escapes;
        std::string text;
    };
    // Leading slashes and '.' segments are dropped and '..' is resolved within the name. So
    // 'a/../b.txt' becomes b.txt, while '../x' and 'a/../../x' escape, and backslashes count as
    // separators. A name that is not valid UTF-8 is read as CP437, so byte 0x81 becomes ü (C3 BC),
    // while valid UTF-8 passes through unchanged.
    Case cases[] = {
        {"a/b/c.txt", "a/b/c.txt", false, false, "a/b/c.txt"},
        {"dir\\file.txt", "dir/file.txt", false, false, "dir/file.txt"},
        {"dir\\", "dir", true, false, "dir/"},
        {"photos/", "photos", true, false, "photos/"},
        {"/abs", "abs", false, false, "/abs"},
        {"//abs/./x", "abs/x", false, false, "//abs/./x"},
        {"a/../b.txt", "b.txt", false, false, "a/../b.txt"},
        {"../x", "", false, true, "../x"},
        {"a/../../x", "", false, true, "a/../../x"},
        {"..\\x", "", false, true, "../x"},
        {"", "", false, false, ""},
        {"./", "", true, false, "./"},
        {std::string("a\0b", 3), "", false, true, std::string("a\0b", 3)},
        {"\x81"
         "ber.txt",
         "\xC3\xBC"
         "ber.txt",
         false, false,
         "\xC3\xBC"
         "ber.txt"}, // CP437 ü
        {"\xC3\xBC"
         "ber.txt",
         "\xC3\xBC"
         "ber.txt",
         false, false,
         "\xC3\xBC"
         "ber.txt"}, // UTF-8 stays
        {"caf\x82\xE1", "caf\xC3\xA9\xC3\x9F", false, false, "caf\xC3\xA9\xC3\x9F"}, // é ß
    };
    for (auto& c : cases) {
        auto name = ZipEntryName::parse(c.raw);
        std::string path;
        // Rebuilds the relative path from the components, so a refused or empty name gives an
        // empty string.
        for (auto& p : name.components) path += (path.empty() ? "" : "/") + p;
        EXPECT_EQ(c.path, path) << c.raw;
        EXPECT_EQ(c.folder, name.isFolder) << c.raw;
        EXPECT_EQ(c.escapes, name.escapes) << c.raw;
        EXPECT_EQ(c.text, name.text) << c.raw;
    }
}

TEST(ZipEntryNameTest, Utf8Validation)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The valid cases are 1- to 4-byte sequences. The rejected ones are an overlong encoding (C0
    // 80), a UTF-16 surrogate (ED A0 80), a code point above U+10FFFF (F4 90 80 80), a truncated
    // sequence, a stray continuation byte, and a lead byte followed by a non-continuation byte (E2
    // 28).
    Case cases[] = {
        {"plain", true},     {"\xC3\xA9", true},      {"\xE2\x82\xAC", true},      {"\xF0\x9F\x98\x80", true},
        {"\xC0\x80", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\xC3", false},
        {"\x81", false},     {"\xE2\x28\xA1", false},
    };
    for (auto& c : cases) EXPECT_EQ(c.valid, isValidUtf8(c.bytes)) << c.bytes;
}

TEST(ZipArchiveTest, Zip64OnlyForEntriesThatMayReachFourGigabytes)
{
    constexpr uint64_t MiB = 1 << 20;
    struct Case {
        uint64_t size;
        bool zip64;
    };
    // The threshold lies between 2 MiB and 1 MiB below 0xFFFFFFFF. A file that close to 4 GiB may
    // grow past the 32-bit size fields when deflated, so its headers are Zip64 from the start.
    Case cases[] = {
        {0, false},
        {1024 * MiB, false},
        {0xFFFFFFFFULL - 2 * MiB, false},
        {0xFFFFFFFFULL - 1 * MiB, true}, // incompressible data could deflate past the limit
        {0xFFFFFFFFULL, true},
        {5 * 1024 * MiB, true},
    };
    for (auto& c : cases) EXPECT_EQ(c.zip64, ZipArchive::needsZip64(c.size)) << c.size;
}

TEST(ZipArchiveTest, DosTimesHaveTwoSecondStepsWithinTheFieldRange)
{
    // Formats the broken-down DOS time so each expectation is a single readable string.
    auto str = [](ZipArchive::DosTime t) {
        char buf[64];
        snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
        return std::string(buf);
    };
    // DOS times store seconds halved, so 17 s rounds down to 16 s and 16 s stays.
    EXPECT_EQ("2021-06-01 14:30:16", str(ZipArchive::dosTimeFor(localTime(2021, 6, 1, 14, 30, 17))));
    EXPECT_EQ("2021-06-01 14:30:16", str(ZipArchive::dosTimeFor(localTime(2021, 6, 1, 14, 30, 16))));
    // Times before 1980, the first year a DOS date can hold, clamp to its first moment, and so
    // does a negative time_t.
    EXPECT_EQ("1980-01-01 00:00:00", str(ZipArchive::dosTimeFor(localTime(1975, 3, 4, 5, 6, 7))));
    EXPECT_EQ("1980-01-01 00:00:00", str(ZipArchive::dosTimeFor(-100000)));
    // The 7-bit year field ends at 1980 + 127 = 2107, so later times clamp to its last even
    // second.
    EXPECT_EQ("2107-12-31 23:59:58", str(ZipArchive::dosTimeFor(localTime(2150, 1, 1, 0, 0, 0))));
}

// Runs `check` in a forked child (which may change its zone freely); its answer, "" when all is well.
std::string inChild(const std::function<std::string()>& check)
{
    // The child can call setenv("TZ") and tzset without changing the zone of the test process, and
    // any zone the conversion keeps stays inside the child.
    int channel[2];
    if (pipe(channel) != 0) return "cannot make a pipe";
    const pid_t child = fork();
    if (child < 0) return "cannot fork";
    if (child == 0) {
        close(channel[0]);
        // The '.' means even an empty answer sends one byte, so the parent can tell 'all is well'
        // apart from a child that died before writing.
        const std::string answer = check() + ".";
        (void)!write(channel[1], answer.data(), answer.size());
        // _exit skips the atexit handlers and stdio buffers inherited from the test runner, so
        // gtest's teardown runs only in the parent.
        _exit(0);
    }
    // The parent closes its copy of the write end; otherwise read would never reach end of file
    // after the child exits.
    close(channel[1]);
    std::string answer;
    char buffer[4096];
    // Reads until end of file, which comes when the child's write end closes at its exit.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    // Reaps the child; its exit status is not inspected.
    waitpid(child, &status, 0);
    if (answer.empty()) return "the child ended without an answer";
    // Drops the '.' marker the child added.
    answer.pop_back();
    return answer;
}

// Packs a date and time into the 32-bit DOS form: year since 1980 in bits 25–31, month in 21–24,
// day in 16–20, hour in 11–15, minute in 5–10 and halved seconds in 0–4. For 2021-06-01 14:30:16
// that is 41<<25 | 6<<21 | 1<<16 | 14<<11 | 30<<5 | 8.
uint32_t dosDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return uint32_t((year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2);
}

// DOS times read as local time give the moments mktime gives, in zones with and without changes of
// the clocks (the hours next to each change included), and the zone is read once, not per entry.
TEST(ZipArchiveTest, DosTimesReadAsLocalTimeWithTheZoneReadOnce)
{
    // The samples take the last even second before and a moment after the 2024 clock changes in
    // Europe and North America, both ends of the DOS range, and a 30 February that both sides roll
    // over.
    const uint32_t samples[] = {
        dosDateTime(1980, 1, 1, 0, 0, 0),     dosDateTime(2021, 6, 1, 14, 30, 16),
        dosDateTime(2024, 3, 31, 1, 59, 58),  dosDateTime(2024, 3, 31, 3, 0, 0),
        dosDateTime(2024, 10, 27, 1, 59, 58), dosDateTime(2024, 10, 27, 3, 0, 0),
        dosDateTime(2024, 3, 10, 1, 59, 58),  dosDateTime(2024, 3, 10, 3, 0, 0),
        dosDateTime(2024, 11, 3, 3, 0, 0),    dosDateTime(2107, 12, 31, 23, 59, 58),
        dosDateTime(2023, 2, 30, 12, 0, 0), // 30 February: 2 March
    };
    // Australia/Lord_Howe shifts its clocks by half an hour, so whole-hour offsets cannot be
    // assumed.
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        EXPECT_EQ("", inChild([&]() -> std::string {
                      setenv("TZ", zone, 1);
                      tzset();
                      std::string wrong;
                      for (uint32_t sample : samples) {
                          auto ours = timeFromDosDateTime(sample);
                          struct tm fields {};
                          // The expected value decodes the fields independently and passes them to
                          // mktime. tm_year counts from 1900, hence +80 on the DOS year offset,
                          // and tm_mon counts from 0.
                          fields.tm_year = int(sample >> 25) + 80, fields.tm_mon = int((sample >> 21) & 15) - 1;
                          fields.tm_mday = int((sample >> 16) & 31), fields.tm_hour = int((sample >> 11) & 31);
                          fields.tm_min = int((sample >> 5) & 63), fields.tm_sec = int(sample & 31) * 2;
                          // -1 lets mktime decide whether daylight saving applies, as the
                          // conversion must do for local times.
                          fields.tm_isdst = -1;
                          const time_t expected = mktime(&fields);
                          // Each failure is appended with its sample and both values, so one run
                          // reports every failing sample in the zone.
                          if (!ours || *ours != expected)
                              wrong += " " + std::to_string(sample) + ": " + (ours ? std::to_string(*ours) : "none") +
                                  " for " + std::to_string(expected);
                      }
                      return wrong;
                  }));
    }
    // No tzset follows the second setenv. mktime and localtime behave as if they called tzset, so
    // a conversion that went through them would see Tokyo. Equal results show the zone read first
    // was kept.
    EXPECT_EQ("", inChild([&]() -> std::string {
                  setenv("TZ", "UTC", 1);
                  tzset();
                  auto before = timeFromDosDateTime(samples[1]);
                  // A zone changed later is not read again by the conversion.
                  setenv("TZ", "Asia/Tokyo", 1);
                  auto after = timeFromDosDateTime(samples[1]);
                  return before == after ? "" : "the zone was read again";
              }));
}

// Deterministic text from a linear congruential generator seeded with 12345: the same size always
// gives the same bytes. Unsigned arithmetic wraps modulo 2^32, the repetitive words deflate well,
// and resize cuts the last line to exactly size bytes.
std::string sampleText(size_t size)
{
    std::string out;
    uint32_t x = 12345;
    while (out.size() < size) {
        x = x * 1103515245 + 12345;
        out += "line " + std::to_string(x % 1000) + (x & 0x100 ? " alpha\n" : " beta gamma\n");
    }
    out.resize(size);
    return out;
}

TEST(ZipArchiveTest, StreamedEntryHasTheBytesOfMinizipsOneWholeWrite)
{
    TempDir dir;
    // The odd 17 bytes keep the length off any power-of-two boundary.
    std::string content = sampleText(3 * 1024 * 1024 + 17); // many buffers' worth
    writeFile(dir / "big.txt", content);
    setMtime(dir / "big.txt", localTime(2022, 2, 3, 4, 5, 6));
    chmod((dir / "big.txt").c_str(), 0640);
    {
        ZipArchive archive;
        ASSERT_TRUE(archive.CreateZipFile2(dir / "ours.zip"));
        ASSERT_TRUE(archive.addFileToZip(dir / "big.txt", "big.txt"));
        ASSERT_TRUE(archive.CloseZipFile2());
    }
    // The reference is minizip writing the same bytes in one call, at the same level and the same
    // local time. Any difference must therefore come from how ZipArchive splits and feeds its
    // reads.
    zipFile z = zipOpen64((dir / "reference.zip").c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(z);
    zip_fileinfo info{};
    // Seconds, minutes, hours, day, zero-based month, year: 04:05:06 on 3 February 2022, the mtime
    // set above.
    info.tmz_date = {6, 5, 4, 3, 1, 2022};
    ASSERT_EQ(
        ZIP_OK,
        zipOpenNewFileInZip(z, "big.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(z));
    ASSERT_EQ(ZIP_OK, zipClose(z, nullptr));
    auto ours = readFile(dir / "ours.zip");
    auto reference = readFile(dir / "reference.zip");
    ASSERT_GT(ours.size(), 100u);
    // minizip marks text in the internal attributes when it deflates itself; ours stay zero.
    auto central = reference.find("PK\x01\x02");
    ASSERT_NE(std::string::npos, central);
    // Clearing bit 0 on the reference leaves only the host and mode differences, which the next
    // lines patch in.
    EXPECT_EQ(1, reference[central + 36]);
    reference[central + 36] = 0;
    // Ours come from a Unix host (3) and record the file's mode, as unzip shows it.
    const uint32_t external = uint32_t(S_IFREG | 0640) << 16;
    // 30 is spec version 3.0 and 3 the Unix host.
    reference[central + 4] = 30, reference[central + 5] = 3;
    // Writes the attributes little-endian, low byte first.
    for (int i = 0; i < 4; i++) reference[central + 38 + i] = char(external >> (8 * i));
    std::string listing;
    run("unzip -Z " + shellQuoted(dir / "ours.zip"), &listing);
    EXPECT_NE(std::string::npos, listing.find("-rw-r-----")) << listing;
    // After these patches the two archives must match byte for byte, including local headers,
    // compressed data and the end record.
    EXPECT_TRUE(ours == reference);
}

} // namespace

namespace {

// Extracts `zipPath` into `target` with a fresh reader; answers the result and the messages.
std::pair<bool, std::string> extract(const std::string& zipPath, const std::string& target,
                                     const char* password = nullptr)
{
    // Each call uses a fresh delegate, so the messages returned belong to this extraction only.
    auto recorder = std::make_shared<Recorder>();
    ZipArchive archive;
    archive.setDelegate(recorder);
    // Opening without a password and opening with one are separate overloads, and the null default
    // picks the first.
    bool opened = password ? archive.UnzipOpenFile(zipPath, password) : archive.UnzipOpenFile(zipPath);
    if (!opened) return {false, "not opened"};
    bool ok = archive.UnzipFileTo(target, false);
    // Closed whether or not extraction succeeded, before the messages are returned.
    archive.UnzipCloseFile();
    return {ok, recorder->messages};
}

TEST(ZipArchiveTest, EntryNamesNeverLeaveTheTarget)
{
    TempDir dir;
    craftZip(dir / "names.zip",
             {
                 {"../x", "escaped"},
                 {"a/../../y", "escaped"},
                 {"/abs", "absolute"},
                 {"dir\\file.txt", "backslash"},
                 {"empty\\", ""},
                 {"\x81"
                  "ber.txt",
                  "cp437"},
                 {"a/../b.txt", "b"},
                 {"", "nameless"},
                 {"deep/er/c.txt", "c"},
                 {"dup.txt", "one"},
                 {"dup.txt", "two"},
                 {"zero", ""},
             });
    auto [ok, messages] = extract(dir / "names.zip", dir / "out");
    EXPECT_TRUE(ok);
    EXPECT_EQ("", messages);
    // The escaping names are dropped without any message. /abs lands as out/abs, the backslash and
    // 'a/..' names resolve inside out, folders show a trailing slash, and the empty name yields
    // nothing.
    EXPECT_EQ("abs b.txt deep/ deep/er/ deep/er/c.txt dir/ dir/file.txt dup.txt empty/ zero \xC3\xBC"
              "ber.txt",
              tree(dir / "out"));
    // x and y would appear beside out if '../x' or 'a/../../y' had been followed.
    EXPECT_FALSE(exists(dir / "x"));
    EXPECT_FALSE(exists(dir / "y"));
    EXPECT_EQ("absolute", readFile(dir / "out/abs"));
    EXPECT_EQ("backslash", readFile(dir / "out/dir/file.txt"));
    // Both dup.txt entries are written in turn with no overwrite question.
    EXPECT_EQ("two", readFile(dir / "out/dup.txt")); // the second entry of a name replaces the first
    EXPECT_EQ("", readFile(dir / "out/zero"));
}

TEST(ZipArchiveTest, SymbolicLinksInTheTargetAreNotFollowed)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directories(dir / "out");
    // out/link leads to a folder outside the target, and out/file.txt is a dangling link into it.
    // Both sit exactly where entries will be written.
    std::filesystem::create_symlink(dir / "outside", dir / "out/link");
    std::filesystem::create_symlink(dir / "outside/file.txt", dir / "out/file.txt");
    // The entry through the link comes first, so later entries show the run goes on after that
    // failure.
    craftZip(dir / "links.zip", {{"link/evil.txt", "evil"}, {"file.txt", "replaced link"}, {"ok.txt", "ok"}});
    auto [ok, messages] = extract(dir / "links.zip", dir / "out");
    EXPECT_FALSE(ok); // link/evil.txt could not be created
    EXPECT_EQ("", messages);
    // Nothing was written through either link.
    EXPECT_EQ("", tree(dir / "outside"));
    // The link named like a file entry is replaced by the file, not written through.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/file.txt"));
    EXPECT_EQ("replaced link", readFile(dir / "out/file.txt"));
    EXPECT_EQ("ok", readFile(dir / "out/ok.txt"));
}

TEST(ZipArchiveTest, AFileThatCannotBeCreatedMakesTheAnswerNo)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "out/a.txt"); // a folder where the file goes
    craftZip(dir / "blocked.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    auto [ok, messages] = extract(dir / "blocked.zip", dir / "out");
    EXPECT_FALSE(ok);
    EXPECT_EQ("", messages); // not the password text
    // The failure of a.txt does not stop the run: b.txt is extracted after it.
    EXPECT_EQ("b", readFile(dir / "out/b.txt"));
    // The folder that blocked a.txt is left as it was.
    EXPECT_EQ("a.txt/ b.txt", tree(dir / "out"));
}

TEST(ZipArchiveTest, ArchiveWhoseFirstEntryCannotBeReached)
{
    TempDir dir;
    craftZip(dir / "empty.zip", {}); // an archive without entries
    // With no entries there is no first entry to go to. The delegate hears two messages, joined by
    // '|', and the target folder is never created.
    EXPECT_EQ(std::make_pair(false, std::string("Failed|Error occurs")), extract(dir / "empty.zip", dir / "out"));
    EXPECT_FALSE(exists(dir / "out"));
    // A damaged central directory record: the first entry cannot be reached.
    craftZip(dir / "broken.zip", {{"a.txt", "a"}});
    auto bytes = readFile(dir / "broken.zip");
    auto central = bytes.find("PK\x01\x02");
    ASSERT_NE(std::string::npos, central);
    // Overwrites the \x01 after 'PK', which breaks the first central record's signature.
    bytes[central + 2] = 'X';
    writeFile(dir / "broken.zip", bytes);
    auto [ok, messages] = extract(dir / "broken.zip", dir / "out");
    EXPECT_FALSE(ok);
    EXPECT_EQ("Failed|Error occurs", messages);
    EXPECT_FALSE(exists(dir / "out"));
}

// Sets a little-endian field of `width` bytes at `at`.
void patch(std::string& bytes, size_t at, uint64_t value, int width)
{
    // Writes little-endian, low byte first at at. For example, value 1000 with width 4 writes E8
    // 03 00 00.
    for (int i = 0; i < width; i++) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

std::vector<size_t> positionsOf(const std::string& bytes, const std::string& signature)
{
    // Finds every offset where signature starts. The search resumes one byte past each hit, and
    // matches inside data count as well.
    std::vector<size_t> out;
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1))
        out.push_back(at);
    return out;
}

// The whole central directory is checked before anything is written: an archive refused for its
// directory leaves no file and no folder.
TEST(ZipArchiveTest, DamagedCentralDirectoryAnswersNoAndWritesNothing)
{
    TempDir dir;
    craftZip(dir / "three.zip", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    writeFile(dir / "in/a.txt", "a");
    writeFile(dir / "in/b.txt", "b");
    // -fz forces Zip64 records, so this archive has a Zip64 end record (PK\x06\x06) to patch.
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q -fz ../zip64.zip a.txt b.txt"));
    const std::string classic = readFile(dir / "three.zip"), zip64 = readFile(dir / "zip64.zip");
    const auto central = positionsOf(classic, "PK\x01\x02");
    ASSERT_EQ(3u, central.size());
    // craftZip writes no archive comment, so the end record is the last 22 bytes. Its entry counts
    // sit at 8 and 10 and the directory's size at 12.
    const size_t end = classic.size() - 22;
    const size_t end64 = zip64.find("PK\x06\x06");
    ASSERT_NE(std::string::npos, end64);

    struct Case {
        const char* what;
        std::string bytes;
        ZipError::Kind kind = ZipError::Kind::DirectoryDamaged;
    };
    std::vector<Case> cases;
    cases.push_back({"second record spoiled", classic});
    // The first byte after 'PK' of the second record.
    cases.back().bytes[central[1] + 2] = 'X';
    cases.push_back({"second record's name runs into the third", classic});
    // Offset 28 is the name length. 7 instead of the 5 of 'b.txt' runs the name two bytes into the
    // third record's 'PK'.
    patch(cases.back().bytes, central[1] + 28, 7, 2);
    cases.push_back({"end record counts one more", classic});
    // Raises both counts, this disk's and the total, to 4 for a directory of 3 records.
    patch(cases.back().bytes, end + 8, 4, 2), patch(cases.back().bytes, end + 10, 4, 2);
    cases.push_back({"end record counts one fewer", classic});
    // Lowers both counts to 2.
    patch(cases.back().bytes, end + 8, 2, 2), patch(cases.back().bytes, end + 10, 2, 2);
    {
        // The middle record cut out, the directory's size and the count left as they were.
        std::string bytes = classic.substr(0, central[1]) + classic.substr(central[2]);
        // The end record moved 51 bytes earlier. Its size field at 12 is set to the shortened
        // directory's length, from the first record up to the end record, so only the count of 3
        // disagrees with the records present.
        const size_t shorter = bytes.size() - 22;
        patch(bytes, shorter + 12, (shorter - central[0]), 4);
        cases.push_back({"a record missing, the count as before", bytes});
    }
    cases.push_back({"Zip64 end record counts one more", zip64});
    // In the Zip64 end record, 24 holds this disk's entry count and 32 the total, eight bytes
    // each. 3 is one more than the two entries.
    patch(cases.back().bytes, end64 + 24, 3, 8), patch(cases.back().bytes, end64 + 32, 3, 8);
    {
        // The last record's local header lies in the directory.
        std::string bytes = classic;
        // Offset 42 is the local header offset. Pointing it at the first central record puts the
        // last entry's local header inside the directory.
        patch(bytes, central[2] + 42, central[0], 4);
        cases.push_back({"last record points into the directory", bytes});
    }
    {
        // The last record says its sizes are in a Zip64 field, which it does not have.
        std::string bytes = classic;
        // 0xFFFFFFFF in the compressed-size field at 20 defers that size to a Zip64 extra field.
        patch(bytes, central[2] + 20, 0xFFFFFFFF, 4);
        // Extra length 4 at offset 30, for a field with ID 0x0001 (Zip64) and data size 0,
        // inserted right after the 5-byte name. The field exists but holds no sizes.
        patch(bytes, central[2] + 30, 4, 2);
        bytes.insert(central[2] + 46 + 5, std::string("\x01\x00\x00\x00", 4));
        // The insertion grew the directory by four bytes and moved the end record, so its size
        // field is recomputed at the new position.
        patch(bytes, bytes.size() - 22 + 12, bytes.size() - 22 - central[0], 4);
        cases.push_back({"last record undescribable", bytes, ZipError::Kind::EntryUndescribable});
    }
    for (auto& c : cases) {
        writeFile(dir / "case.zip", c.bytes);
        TempDir out;
        auto recorder = std::make_shared<Recorder>();
        ZipArchive archive;
        archive.setDelegate(recorder);
        ASSERT_TRUE(archive.UnzipOpenFile(dir / "case.zip")) << c.what;
        // Opening succeeds. The directory is judged when extraction starts, and exactly one error
        // is reported.
        EXPECT_FALSE(archive.UnzipFileTo(out / "x", false)) << c.what;
        ASSERT_EQ(1u, recorder->errors.size()) << c.what;
        EXPECT_EQ(c.kind, recorder->errors[0].kind) << c.what;
        // x must not exist at all, not even as an empty folder.
        EXPECT_FALSE(exists(out / "x")) << c.what << ": " << tree(out / "x");
    }
    // The untouched archives read whole.
    for (auto& name : {"three.zip", "zip64.zip"}) {
        TempDir out;
        EXPECT_EQ(std::make_pair(true, std::string()), extract(dir / name, out / "x")) << name;
    }
}

// Packs `count` empty entries; unzip and 7-Zip must both find the archive sound, and our reader must
// walk all of them. Minizip alone saturates the entry count at 0xFFFF without a Zip64 end record.
TEST(ZipArchiveTest, ArchivesOfManyEntriesEndWithZip64RecordsWhenTheCountDoesNotFit)
{
    ASSERT_TRUE(haveTool("unzip") && haveTool("7z"));
    TempDir dir;
    writeFile(dir / "empty", "");
    struct Case {
        uint64_t count;
        bool zip64;
    };
    // 65,534 fits the classic 16-bit count. 65,535 is 0xFFFF, the value that defers to Zip64, and
    // from there on a Zip64 end record is expected.
    for (auto c : {Case{65534, false}, Case{65535, true}, Case{65536, true}}) {
        std::string archivePath = dir / ("many-" + std::to_string(c.count) + ".zip");
        ZipArchive writer;
        ASSERT_TRUE(writer.CreateZipFile2(archivePath));
        // Names are the decimal index, so every entry is distinct.
        for (uint64_t i = 0; i < c.count; i++) ASSERT_TRUE(writer.addFileToZip(dir / "empty", std::to_string(i)));
        ASSERT_TRUE(writer.CloseZipFile2());

        const std::string bytes = readFile(archivePath);
        EXPECT_EQ(c.zip64, bytes.find("PK\x06\x06") != std::string::npos) << c.count;
        EXPECT_EQ(0, run("unzip -tqq " + shellQuoted(archivePath))) << c.count;
        std::string report;
        EXPECT_EQ(0, run("7z t -bd " + shellQuoted(archivePath), &report)) << c.count;
        // 7-Zip's summary must count every entry.
        EXPECT_NE(std::string::npos, report.find("Files: " + std::to_string(c.count))) << c.count;
        EXPECT_EQ(std::string::npos, report.find("Warnings")) << report;

        auto reader = ZipDirectory::open(archivePath);
        ASSERT_TRUE(reader);
        EXPECT_EQ(c.count, reader->entryCount());
        uint64_t walked = 0;
        for (bool more = reader->goToFirstEntry(); more; more = reader->goToNextEntry()) walked++;
        EXPECT_EQ(c.count, walked);
        // The walk must count as sound for every archive the writer produced.
        EXPECT_TRUE(reader->walkedWhole());
        // Removing each archive keeps only one of these large files on disk at a time.
        std::filesystem::remove(archivePath);
    }
}

// Writers without Zip64 records store the entry count modulo 65,536 (or saturate it at 0xFFFF):
// such an archive is sound when its directory walk ends exactly at the end record and the number of
// records agrees with the count modulo 65,536, or reaches 0xFFFF where the count says 0xFFFF. The
// fixture is Python's zipfile output of 65,540 stored entries with its Zip64 end records cut off and
// the classic end record holding the given count; all but the last four are one folder's entry again
// and again, so that extracting them all stays quick.
TEST(ZipArchiveTest, EntryCountsOfWritersWithoutZip64AreReadModulo65536)
{
    TempDir dir;
    const std::string script = R"(
import sys, zipfile, struct, warnings
warnings.simplefilter('ignore') # the repeated folder name
path, entries = sys.argv[1], int(sys.argv[2])
with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED) as z:
    for i in range(entries - 4):
        z.writestr('folder/', b'')
    for name in 'abcd':
        z.writestr('folder/' + name, name)
data = open(path, 'rb').read()
end = data.rindex(b'PK\x05\x06')
locator = end - 20
assert data[locator:locator + 4] == b'PK\x06\x07'
end64 = struct.unpack('<Q', data[locator + 8:locator + 16])[0]
size, offset = struct.unpack('<QQ', data[end64 + 40:end64 + 56])
for count in sys.argv[3:]:
    record = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, int(count), int(count), size, offset, 0)
    open('%s.%s' % (path, count), 'wb').write(data[:end64] + record)
)";
    // 65,540 mod 65,536 is 4, so the copy with count 4 is sound, and so is 0xFFFF as a saturated
    // value. 5 and 3 match neither.
    constexpr uint64_t entries = 65540;
    writeFile(dir / "make.py", script);
    // The arguments are the output path, the entry count, and the counts to write, each into its
    // own truncated copy named many.zip.<count>.
    ASSERT_EQ(0,
              run("/usr/bin/python3 " + shellQuoted(dir / "make.py") + " " + shellQuoted(dir / "many.zip") + " " +
                  std::to_string(entries) + " 4 5 3 65535"));
    struct Case {
        uint16_t count;
        bool sound;
    };
    for (auto c : {Case{4, true}, Case{0xFFFF, true}, Case{5, false}, Case{3, false}}) {
        const std::string archivePath = dir / ("many.zip." + std::to_string(c.count));
        // The Zip64 end records were cut off, so only the classic end record remains.
        ASSERT_EQ(std::string::npos, readFile(archivePath).find("PK\x06\x06"));
        auto reader = ZipDirectory::open(archivePath);
        ASSERT_TRUE(reader) << c.count;
        uint64_t walked = 0;
        for (bool more = reader->goToFirstEntry(); more; more = reader->goToNextEntry()) walked++;
        // The walk visits all 65,540 records whatever the count says; only walkedWhole tells sound
        // from unsound.
        EXPECT_EQ(entries, walked) << c.count;
        EXPECT_EQ(c.sound, reader->walkedWhole()) << c.count;
    }
    // The whole run answers YES for the wrapped count, with every entry extracted.
    auto recorder = std::make_shared<Recorder>();
    ZipArchive archive;
    archive.setDelegate(recorder);
    ASSERT_TRUE(archive.UnzipOpenFile(dir / "many.zip.4"));
    EXPECT_TRUE(archive.UnzipFileTo(dir / "out", false));
    EXPECT_EQ("", recorder->messages);
    // The 65,536 repeated folder entries collapse into one folder.
    EXPECT_EQ("folder/ folder/a folder/b folder/c folder/d", tree(dir / "out"));
    EXPECT_EQ("d", readFile(dir / "out/folder/d"));
}

// Names carried in the Info-ZIP Unicode Path extra field, as older Windows tools write them beside
// a placeholder raw name. Python's zipfile writes each entry's extra field in both headers.
TEST(ZipArchiveTest, NamesFromTheUnicodePathFieldPassTheSameGuards)
{
    TempDir dir;
    const std::string script = R"(
import sys, zipfile, zlib, struct
def field(raw, name, version=1, crc=None):
    crc = zlib.crc32(raw) if crc is None else crc
    return struct.pack('<HHBI', 0x7075, 5 + len(name), version, crc) + name
cases = [
    (b'_.txt', field(b'_.txt', 'Ж.txt'.encode()), b'real name'),
    (b'wrong-crc_.txt', field(b'wrong-crc_.txt', 'Я.txt'.encode(), crc=1), b'raw kept'),
    (b'version2_.txt', field(b'version2_.txt', 'Ю.txt'.encode(), version=2), b'raw kept'),
    (b'bad-utf8_.txt', field(b'bad-utf8_.txt', b'\xff\xfe.txt'), b'raw kept'),
    (b'sub_.txt', field(b'sub_.txt', 'папка/Ж2.txt'.encode()), b'deeper'),
    (b'escape_.txt', field(b'escape_.txt', b'../../evil.txt'), b'never written'),
    (b'nul_.txt', field(b'nul_.txt', b'a\x00b.txt'), b'never written'),
]
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for raw, extra, data in cases:
        info = zipfile.ZipInfo(raw.decode('ascii'))
        info.extra = extra
        z.writestr(info, data)
)";
    writeFile(dir / "make.py", script);
    ASSERT_EQ(0, run("/usr/bin/python3 " + shellQuoted(dir / "make.py") + " " + shellQuoted(dir / "unicode.zip")));
    // The target is two levels down, so '../../evil.txt' would land at a/evil.txt.
    auto [ok, messages] = extract(dir / "unicode.zip", dir / "a/b/out");
    EXPECT_TRUE(ok) << messages;
    // The Unicode name replaces the raw one only when the field is version 1, its CRC matches the
    // raw name and its bytes are valid UTF-8; otherwise the raw name stays. The escaping and
    // NUL-bearing Unicode names drop their whole entry without a message.
    EXPECT_EQ("bad-utf8_.txt version2_.txt wrong-crc_.txt Ж.txt папка/ папка/Ж2.txt", tree(dir / "a/b/out"));
    EXPECT_EQ("real name", readFile(dir / "a/b/out/Ж.txt"));
    EXPECT_EQ("deeper", readFile(dir / "a/b/out/папка/Ж2.txt"));
    EXPECT_FALSE(exists(dir / "evil.txt"));
    EXPECT_FALSE(exists(dir / "a/evil.txt"));
}

TEST(ZipArchiveTest, UnsupportedMethodsSaySoAndKeepWhatWasExtracted)
{
    TempDir dir;
    struct Case {
        int method;
        std::string named;
    };
    // 12, 14, 9 and 99 are the ZIP method numbers for bzip2, LZMA, Deflate64 and AES. The
    // expectations below show each archive holding first.txt, which is extracted, and odd.bin,
    // which is refused.
    for (auto& c : {Case{12, "bzip2"}, Case{14, "LZMA"}, Case{9, "Deflate64"}, Case{99, "AES encryption"}}) {
        ASSERT_TRUE(makeArchiveWithMethod(dir / "odd.zip", c.method, dir / "make.py"));
        TempDir out;
        auto recorder = std::make_shared<Recorder>();
        ZipArchive archive;
        archive.setDelegate(recorder);
        ASSERT_TRUE(archive.UnzipOpenFile(dir / "odd.zip", "pw"));
        EXPECT_FALSE(archive.UnzipFileTo(out / "x", false)) << c.named;
        ASSERT_EQ(1u, recorder->errors.size()) << c.named;
        EXPECT_EQ(ZipError::Kind::UnsupportedMethod, recorder->errors[0].kind) << c.named;
        EXPECT_EQ(c.method, recorder->errors[0].method);
        // The message names the entry and its method, and this one error ends the run.
        EXPECT_EQ("Error occurs: odd.bin uses " + c.named + ", which cannot be extracted", recorder->messages);
        EXPECT_EQ("first.txt", tree(out / "x")) << c.named;
    }
}

// Central records that share one entry's data (the zip bomb's trick: each megabyte of zeros takes a
// kilobyte once) stop the run at the first record that reuses data; what came before stays.
TEST(ZipArchiveTest, RecordsSharingDataStopTheRun)
{
    TempDir dir;
    craftZip(dir / "shared.zip", {{"zeros.bin", std::string(1 << 20, '\0')}, {"after.txt", "after"}});
    auto bytes = readFile(dir / "shared.zip");
    const size_t central = bytes.find("PK\x01\x02"), end = bytes.find("PK\x05\x06");
    ASSERT_NE(std::string::npos, central);
    // A record's length is the distance to the next record's signature.
    const size_t firstRecordSize = bytes.find("PK\x01\x02", central + 4) - central;
    std::string copies;
    for (const char* name : {"copy1.bin", "copy2.bin"}) {
        std::string record = bytes.substr(central, firstRecordSize);
        // The replacement names are 9 bytes like 'zeros.bin', so record sizes and the offsets
        // recorded in them stay unchanged.
        record.replace(record.find("zeros.bin"), 9, name);
        copies += record;
    }
    std::string endRecord = bytes.substr(end);
    auto setU16 = [&](size_t at, size_t value) {
        endRecord[at] = char(value & 0xFF);
        endRecord[at + 1] = char(value >> 8);
    };
    setU16(8, 4); // entries on this disk
    setU16(10, 4); // entries
    setU16(12, end - central + copies.size()); // directory size (below 64 KiB)
    // The copies go right after the first record, so the directory reads zeros.bin, copy1.bin,
    // copy2.bin, after.txt. The end record's directory offset is still valid because nothing
    // before the directory moved.
    writeFile(dir / "shared.zip",
              bytes.substr(0, central + firstRecordSize) + copies +
                  bytes.substr(central + firstRecordSize, end - central - firstRecordSize) + endRecord);

    auto recorder = std::make_shared<Recorder>();
    ZipArchive archive;
    archive.setDelegate(recorder);
    ASSERT_TRUE(archive.UnzipOpenFile(dir / "shared.zip"));
    EXPECT_FALSE(archive.UnzipFileTo(dir / "out", false));
    ASSERT_EQ(1u, recorder->errors.size());
    EXPECT_EQ(ZipError::Kind::EntryUnopenable, recorder->errors[0].kind);
    EXPECT_EQ("copy1.bin", recorder->errors[0].entryName);
    // after.txt comes after the copies, so stopping at copy1.bin leaves only zeros.bin.
    EXPECT_EQ("zeros.bin", tree(dir / "out"));
}

// Produces raw deflate, with negative window bits and no zlib header or trailer, as ZIP stores it.
// compressBound leaves room for everything, so a single Z_FINISH call yields the whole stream.
std::string deflated(const std::string& content)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A deflate stream of 8 MiB fed to a decoder whose entry declares 1,000 bytes: nothing past the
// declared size reaches the sink, and the first block that would cross it fails.
TEST(ZipEntryDecoderTest, StopsAsSoonAsTheContentPassesTheDeclaredSize)
{
    const std::string raw = deflated(std::string(8 << 20, 'z'));
    struct Case {
        bool deflate;
        uint64_t limit;
        bool ok;
        uint64_t sunk;
    };
    // Deflate with a 1,000-byte limit fails before sinking anything, and deflate at its true 8 MiB
    // size passes. Stored data with a 10-byte limit fails, and stored data at its own size passes.
    for (auto c : {Case{true, 1000, false, 0}, Case{true, 8 << 20, true, 8 << 20}, Case{false, 10, false, 0},
                   Case{false, raw.size(), true, raw.size()}}) {
        ZipEntryDecoder decoder(c.deflate, c.limit);
        std::string in = raw;
        std::vector<unsigned char> out(64 * 1024);
        uint64_t sunk = 0;
        bool ok = true;
        // Feeds 4 KiB chunks, stopping at the first failure. One chunk may fill the 64 KiB output
        // buffer several times, giving several sink calls.
        for (size_t at = 0; ok && at < in.size(); at += 4096) {
            size_t size = std::min<size_t>(4096, in.size() - at);
            ok = decoder.feed(reinterpret_cast<unsigned char*>(in.data() + at), size, out.data(), out.size(),
                              [&](const unsigned char*, size_t n) { sunk += n; });
        }
        EXPECT_EQ(c.ok, ok) << c.limit;
        // A failure must be flagged as overlong, and a success must not.
        EXPECT_EQ(!c.ok, decoder.overlong()) << c.limit;
        EXPECT_EQ(c.sunk, sunk) << c.limit;
        EXPECT_LE(sunk, c.limit);
    }
}

TEST(ZipArchiveTest, OverlongEntryIsAReadFailureAndLeavesNoFile)
{
    TempDir dir;
    // first.txt is stored (method 0) and comes first, so it is extracted before the bomb fails.
    craftZip(dir / "long.zip", {{"first.txt", "first", 0}, {"bomb.bin", std::string(8 << 20, 'z')}});
    // Declare 1,000 bytes for bomb.bin in its local and central headers.
    auto bytes = readFile(dir / "long.zip");
    // Local headers keep the uncompressed size at 22 and the name at 30; central records keep them
    // at 24 and 46. Only bomb.bin's headers are patched, to 1,000.
    for (auto [signature, field] : {std::pair<std::string, size_t>{"PK\x03\x04", 22}, {"PK\x01\x02", 24}})
        for (size_t at : positionsOf(bytes, signature))
            if (bytes.compare(at + (field == 22 ? 30 : 46), 8, "bomb.bin") == 0) patch(bytes, at + field, 1000, 4);
    writeFile(dir / "long.zip", bytes);
    auto recorder = std::make_shared<Recorder>();
    ZipArchive archive;
    archive.setDelegate(recorder);
    ASSERT_TRUE(archive.UnzipOpenFile(dir / "long.zip"));
    EXPECT_FALSE(archive.UnzipFileTo(dir / "out", false));
    ASSERT_EQ(1u, recorder->errors.size());
    EXPECT_EQ(ZipError::Kind::DataUnreadable, recorder->errors[0].kind);
    EXPECT_EQ("bomb.bin", recorder->errors[0].entryName);
    // No partial bomb.bin is left.
    EXPECT_EQ("first.txt", tree(dir / "out"));
}

// Unix hosts record permission bits; extraction restores them masked by the umask, never set-id or
// sticky. Entries from other hosts get the default.
TEST(ZipArchiveTest, PermissionBitsFromUnixHostsAreRestored)
{
    TempDir dir;
    const std::string script = R"(
import sys, zipfile
entries = [('private', 3, 0o100600), ('script', 3, 0o100755), ('setuid', 3, 0o104755),
           ('setgid', 3, 0o102775), ('bits-only', 3, 0o644), ('dos', 0, 0x20)]
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, host, attributes in entries:
        info = zipfile.ZipInfo(name, date_time=(2021, 3, 4, 5, 6, 8))
        info.create_system = host
        info.external_attr = attributes << 16 if host == 3 else attributes
        z.writestr(info, name)
)";
    writeFile(dir / "make.py", script);
    ASSERT_EQ(0, run("/usr/bin/python3 " + shellQuoted(dir / "make.py") + " " + shellQuoted(dir / "modes.zip")));
    // 022 keeps read and execute for group and other, and 077 clears them. Set-id bits are gone
    // under both, and the 'dos' entry from host 0 gets 0644 before masking.
    for (mode_t mask : {022, 077}) {
        mode_t old = umask(mask);
        TempDir out;
        auto [ok, messages] = extract(dir / "modes.zip", out / "x");
        umask(old);
        EXPECT_TRUE(ok) << messages;
        std::string modes;
        for (auto name : {"private", "script", "setuid", "setgid", "bits-only", "dos"}) {
            struct stat st {};
            lstat((out / "x/" + name).c_str(), &st);
            char text[8];
            snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
            modes += std::string(modes.empty() ? "" : " ") + name + "=" + text;
        }
        EXPECT_EQ(mask == 022 ? "private=0600 script=0755 setuid=0755 setgid=0755 bits-only=0644 dos=0644"
                              : "private=0600 script=0700 setuid=0700 setgid=0700 bits-only=0600 dos=0600",
                  modes);
        // The DOS time 05:06:08 comes back as the file's local mtime; the even second keeps it
        // exact.
        EXPECT_EQ(localTime(2021, 3, 4, 5, 6, 8), mtimeOf(out / "x/script"));
    }
}

// A writer that goes without CloseZipFile2 (an early return, an exception) leaves no archive: an
// unfinished one is never put in place, and its temporary file goes too.
TEST(ZipArchiveTest, WriterDestroyedUnfinishedLeavesNoArchive)
{
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "kept.zip", "an older file");
    // kept.zip already exists: the writer must leave it untouched as well as never create new.zip.
    for (auto& name : {"new.zip", "kept.zip"}) {
        ZipArchive writer;
        ASSERT_TRUE(writer.CreateZipFile2(dir / name));
        ASSERT_TRUE(writer.addFileToZip(dir / "a.txt", "a.txt"));
    }
    // Only the input and the older file remain, with no temporary file beside them.
    EXPECT_EQ("a.txt kept.zip", tree(dir.path()));
    EXPECT_EQ("an older file", readFile(dir / "kept.zip"));
}

TEST(ZipArchiveTest, ReadFailuresReportTheTextAndStop)
{
    TempDir dir;
    writeFile(dir / "in/s.txt", "stored secret");
    writeFile(dir / "in/t.txt", "never reached");
    writeFile(dir / "in/d.txt", sampleText(5000));
    // -0 stores without compression, and -P encrypts with the traditional ZIP scheme under the
    // password 'right'.
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q -0 -P right ../stored.zip s.txt t.txt"));
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q -P right ../deflated.zip d.txt"));

    // A stored entry read with a wrong password would give wrong bytes; the check byte of the
    // encryption header, or else the check value, catches it.
    struct Case {
        std::string archive;
        const char* password;
        std::string entry;
    };
    // The cases are a wrong password on a stored entry and on a deflated one, no password on an
    // encrypted entry, and an empty password. Each must fail on its first entry with the same
    // text.
    for (auto& c : {Case{"stored.zip", "wrong", "s.txt"}, Case{"deflated.zip", "wrong", "d.txt"},
                    Case{"deflated.zip", nullptr, "d.txt"}, Case{"stored.zip", "", "s.txt"}}) {
        TempDir out;
        auto recorder = std::make_shared<Recorder>();
        ZipArchive archive;
        archive.setDelegate(recorder);
        ASSERT_TRUE(c.password ? archive.UnzipOpenFile(dir / c.archive, c.password)
                               : archive.UnzipOpenFile(dir / c.archive));
        EXPECT_FALSE(archive.UnzipFileTo(out / "x", false)) << c.archive;
        // The first failure ends the run, so t.txt is never reached.
        EXPECT_EQ("Failed to reading zip file", recorder->messages) << c.archive;
        ASSERT_EQ(1u, recorder->errors.size());
        EXPECT_EQ(ZipError::Kind::DataUnreadable, recorder->errors[0].kind) << c.archive;
        EXPECT_EQ(c.entry, recorder->errors[0].entryName) << c.archive;
        EXPECT_EQ("", tree(out / "x")) << c.archive; // the partial file is not kept
    }
    auto [ok, messages] = extract(dir / "stored.zip", dir / "out", "right");
    EXPECT_TRUE(ok) << messages;
    EXPECT_EQ("stored secret", readFile(dir / "out/s.txt"));
    EXPECT_TRUE(extract(dir / "deflated.zip", dir / "out", "right").first);
    EXPECT_EQ(sampleText(5000), readFile(dir / "out/d.txt"));
}

TEST(ZipArchiveTest, PasswordIsUsedOnlyForEncryptedEntries)
{
    TempDir dir;
    writeFile(dir / "in/docs/secret.txt", "secret");
    writeFile(dir / "in/plain.txt", "plain");
    // zip stores folder entries unencrypted beside the encrypted files; a plain entry is added later.
    ASSERT_EQ(0,
              run("cd " + shellQuoted(dir / "in") +
                  " && zip -q -r -P pw ../mixed.zip docs && zip -q ../mixed.zip plain.txt"));
    auto [ok, messages] = extract(dir / "mixed.zip", dir / "out", "pw");
    EXPECT_TRUE(ok) << messages;
    // plain.txt is unencrypted and must be read without applying pw; secret.txt needs it.
    EXPECT_EQ("plain", readFile(dir / "out/plain.txt"));
    EXPECT_EQ("secret", readFile(dir / "out/docs/secret.txt"));
}

TEST(ZipArchiveTest, DamagedDataIsAReadFailure)
{
    TempDir dir;
    writeFile(dir / "in/a.txt", sampleText(100000));
    writeFile(dir / "in/b.txt", "stored");
    ASSERT_EQ(
        0, run("cd " + shellQuoted(dir / "in") + " && zip -q ../deflated.zip a.txt && zip -q -0 ../stored.zip b.txt"));
    for (auto& name : {"deflated.zip", "stored.zip"}) {
        // Each archive holds a single entry at its start, so damageFirstEntry always hits that
        // entry's data.
        damageFirstEntry(dir / name);
        TempDir out;
        auto [ok, messages] = extract(dir / name, out / "x");
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ("Failed to reading zip file", messages) << name;
    }
}

TEST(ZipArchiveTest, WritesFilesNotFoldersAndSkipsLinkLoops)
{
    TempDir dir;
    writeFile(dir / "Photos/a.jpg", "a");
    writeFile(dir / "Photos/.hidden", "h");
    writeFile(dir / "Photos/sub/deep.txt", "deep");
    std::filesystem::create_directories(dir / "Photos/empty");
    writeFile(dir / "elsewhere/linked.txt", "linked");
    std::filesystem::create_symlink(dir / "Photos", dir / "Photos/sub/loop"); // back to an enclosing folder
    std::filesystem::create_symlink(dir / "elsewhere", dir / "Photos/toElsewhere"); // a folder elsewhere
    std::filesystem::create_symlink(dir / "Photos/a.jpg", dir / "Photos/fileLink"); // a link to a file
    std::filesystem::create_symlink(dir / "missing", dir / "Photos/broken");
    ASSERT_EQ(0, mkfifo((dir / "Photos/pipe").c_str(), 0644));

    ZipArchive archive;
    ASSERT_TRUE(archive.CreateZipFile2(dir / "photos.zip"));
    // Four files land: .hidden, a.jpg, sub/deep.txt and linked.txt through toElsewhere. The empty
    // folder, the FIFO, the broken link, the file link and the loop back to Photos add nothing,
    // and none of them counts as failed.
    EXPECT_EQ(4, archive.addFolderToZip(dir / "Photos", "Photos"));
    EXPECT_EQ(0, archive.failedEntries());
    EXPECT_TRUE(archive.CloseZipFile2());
    EXPECT_EQ("Photos/.hidden Photos/a.jpg Photos/sub/deep.txt Photos/toElsewhere/linked.txt",
              sortedNames(listZip(dir / "photos.zip")));
}

TEST(ZipArchiveTest, ArchiveInsideThePackedFolderIsNotPackedIntoItself)
{
    TempDir dir;
    writeFile(dir / "F/a.txt", "a");
    ZipArchive archive;
    ASSERT_TRUE(archive.CreateZipFile2(dir / "F/F.zip"));
    // The archive is written inside the folder being packed and must not pick itself up. The empty
    // prefix puts a.txt at the top level.
    EXPECT_EQ(1, archive.addFolderToZip(dir / "F", ""));
    EXPECT_TRUE(archive.CloseZipFile2());
    EXPECT_EQ("a.txt", sortedNames(listZip(dir / "F/F.zip")));
    EXPECT_EQ("F.zip a.txt", tree(dir / "F")); // no temporary file stays
}

TEST(ZipArchiveTest, DatesAreStoredAsLocalDosTimeAndRestored)
{
    TempDir dir;
    writeFile(dir / "in/new.txt", "n");
    writeFile(dir / "in/old.txt", "o");
    setMtime(dir / "in/new.txt", localTime(2021, 6, 1, 14, 30, 17));
    setMtime(dir / "in/old.txt", localTime(1975, 3, 4, 5, 6, 7));
    ZipArchive archive;
    ASSERT_TRUE(archive.CreateZipFile2(dir / "dates.zip"));
    // old.txt predates 1980, so it is stored as the first DOS moment.
    ASSERT_EQ(2, archive.addFolderToZip(dir / "in", ""));
    ASSERT_TRUE(archive.CloseZipFile2());
    for (auto& e : listZip(dir / "dates.zip")) {
        // minizip's tm_mon is zero-based, hence +1; tm_year is the full year.
        auto& t = e.info.tmu_date;
        std::string when = std::to_string(t.tm_year) + "-" + std::to_string(t.tm_mon + 1) + "-" +
            std::to_string(t.tm_mday) + " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min) + ":" +
            std::to_string(t.tm_sec);
        EXPECT_EQ(e.name == "new.txt" ? "2021-6-1 14:30:16" : "1980-1-1 0:0:0", when) << e.name;
    }
    auto [ok, messages] = extract(dir / "dates.zip", dir / "out");
    ASSERT_TRUE(ok);
    // Extraction restores the stored times, rounded down and clamped, not the originals.
    EXPECT_EQ(localTime(2021, 6, 1, 14, 30, 16), mtimeOf(dir / "out/new.txt"));
    EXPECT_EQ(localTime(1980, 1, 1, 0, 0, 0), mtimeOf(dir / "out/old.txt"));
}

TEST(ZipArchiveTest, PackingFailureLeavesWhatWasAtThePath)
{
    TempDir dir;
    writeFile(dir / "out.zip", "older archive");
    ZipArchive archive;
    ASSERT_TRUE(archive.CreateZipFile2(dir / "out.zip"));
    // A missing source fails that entry and is counted.
    EXPECT_FALSE(archive.addFileToZip(dir / "missing.txt", "missing.txt"));
    EXPECT_EQ(1, archive.failedEntries());
    // Gives up the new archive. The older file at the path survives and nothing else is left
    // beside it.
    archive.discardZipFile();
    EXPECT_EQ("older archive", readFile(dir / "out.zip"));
    EXPECT_EQ("out.zip", tree(dir.path()));
}

} // namespace

namespace {

TEST(ZipArchiveTest, ArchiveBehindOtherBytesReads)
{
    // A self-extracting archive: a program in front, offsets counted from the archive proper.
    TempDir dir;
    writeFile(dir / "in/a.txt", "alpha");
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q ../plain.zip a.txt"));
    // 1,000 bytes in front shift every absolute offset the zip tool recorded, so the reader must
    // allow for the prefix to find the local headers.
    writeFile(dir / "sfx.zip", std::string(1000, 'x') + readFile(dir / "plain.zip"));
    auto [ok, messages] = extract(dir / "sfx.zip", dir / "out");
    EXPECT_TRUE(ok) << messages;
    EXPECT_EQ("alpha", readFile(dir / "out/a.txt"));
}

} // namespace

namespace {

TEST(ZipArchiveTest, ListenerDecidesOverExistingFiles)
{
    struct Refuser : ZipArchiveDelegate {
        std::string asked;
        // Refuses every overwrite and records each path it is asked about, followed by a space.
        bool OverWriteOperation(const std::string& path) override
        {
            asked += path + " ";
            return false;
        }
    };
    TempDir dir;
    craftZip(dir / "two.zip", {{"old.txt", "from the archive"}, {"new.txt", "new"}});
    writeFile(dir / "out/old.txt", "mine");
    auto refuser = std::make_shared<Refuser>();
    ZipArchive archive;
    archive.setDelegate(refuser);
    ASSERT_TRUE(archive.UnzipOpenFile(dir / "two.zip"));
    // A refusal skips old.txt but is not a failure: the run still answers true.
    EXPECT_TRUE(archive.UnzipFileTo(dir / "out", false));
    EXPECT_EQ(dir / "out/old.txt ", refuser->asked);
    EXPECT_EQ("mine", readFile(dir / "out/old.txt"));
    EXPECT_EQ("new", readFile(dir / "out/new.txt"));
    EXPECT_EQ("new.txt old.txt", tree(dir / "out"));
    // With overwrite YES the listener is not asked.
    EXPECT_TRUE(archive.UnzipFileTo(dir / "out", true));
    EXPECT_EQ("from the archive", readFile(dir / "out/old.txt"));
    // Still only the question from the first run; the second run asked nothing.
    EXPECT_EQ(dir / "out/old.txt ", refuser->asked);
}

} // namespace

namespace {

TEST(ZipArchiveTest, ReopeningForWritingKeepsTheNewPassword)
{
    TempDir dir;
    writeFile(dir / "a.txt", "secret");
    ZipArchive archive;
    // The first archive is opened with password 'one'.
    ASSERT_TRUE(archive.CreateZipFile2(dir / "first.zip", "one"));
    // Opening another archive while one is open drops the first; the new password still counts.
    ASSERT_TRUE(archive.CreateZipFile2(dir / "second.zip", "two"));
    ASSERT_TRUE(archive.addFileToZip(dir / "a.txt", "a.txt"));
    ASSERT_TRUE(archive.CloseZipFile2());
    auto entries = listZip(dir / "second.zip");
    ASSERT_EQ(1u, entries.size());
    // Bit 0 of the general-purpose flag marks an encrypted entry.
    EXPECT_EQ(1u, entries[0].flag & 1u);
    // The dropped first archive leaves no file behind.
    EXPECT_FALSE(exists(dir / "first.zip"));
    EXPECT_EQ("a.txt second.zip", tree(dir.path()));
    auto [ok, messages] = extract(dir / "second.zip", dir / "out", "two");
    EXPECT_TRUE(ok) << messages;
    EXPECT_EQ("secret", readFile(dir / "out/a.txt"));
}

} // namespace
