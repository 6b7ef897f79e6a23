#include "core/RarExtractor.h"
#include "tests/support/rar4/Rar4Writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvelt;
namespace fs = std::filesystem;

namespace {

std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void writeFile(const fs::path& path, const std::string& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// "a/ a/b.txt=text c -> /target": every item below `root` in name order, without following links.
std::string treeWithContents(const fs::path& root)
{
    std::vector<std::string> items;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string name = it->path().lexically_relative(root).string();
        auto status = it->symlink_status();
        if (fs::is_symlink(status)) items.push_back(name + " -> " + fs::read_symlink(it->path()).string());
        else if (fs::is_directory(status)) items.push_back(name + "/");
        else items.push_back(name + "=" + readFile(it->path()));
    }
    std::sort(items.begin(), items.end());
    std::string out;
    for (auto& item : items) out += (out.empty() ? "" : " ") + item;
    return out;
}

// An archive's content, described once and written in both formats.
struct Item {
    std::string name; // "dir/" for a folder
    std::string data;
};

class RarExtractorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/morvelt-rar-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs the installed archiver in a UTF-8 locale, so that names reach it as they are.
    void rar(const std::string& arguments, const fs::path& in)
    {
        std::string command =
            "cd " + shellQuoted(in.string()) + " && LC_ALL=C.UTF-8 rar " + arguments + " -idq >/dev/null";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
    }

    // A RAR 5.0 archive made by the installed archiver from the items, in their order.
    fs::path rar5(const std::vector<Item>& items, const std::string& switches = "")
    {
        fs::path staging = root / "staging5";
        fs::path archive = root / "made5.rar";
        fs::remove_all(staging);
        fs::remove(archive);
        fs::create_directories(staging);
        std::string list;
        for (auto& item : items) {
            if (item.name.back() == '/') fs::create_directories(staging / item.name);
            else writeFile(staging / item.name, item.data);
            std::string stored = item.name.back() == '/' ? item.name.substr(0, item.name.size() - 1) : item.name;
            list += " " + shellQuoted(stored);
        }
        // The staging folder holds the items only, so naming a folder (which adds what it holds) adds
        // nothing else.
        rar("a -m3 " + switches + " " + shellQuoted(archive.string()) + list, staging);
        return archive;
    }

    // The same content in the 1.5-4.x format from our generator.
    fs::path rar4(const std::vector<Item>& items)
    {
        std::vector<Rar4Writer::Entry> entries;
        for (auto& item : items) {
            Rar4Writer::Entry entry;
            entry.isFolder = item.name.back() == '/';
            entry.name = entry.isFolder ? item.name.substr(0, item.name.size() - 1) : item.name;
            entry.data = item.data;
            entries.push_back(entry);
        }
        return rar4Entries(entries);
    }

    fs::path rar4Entries(const std::vector<Rar4Writer::Entry>& entries)
    {
        fs::path archive = root / "made4.rar";
        auto written = Rar4Writer::write(archive.string(), entries);
        EXPECT_TRUE(written.ok()) << (written ? "" : written.error().message);
        return archive;
    }

    fs::path root;
};

// Content checks, each run on a RAR 5.0 archive from the archiver and a 1.5-4.x one from the generator.
TEST_F(RarExtractorTest, ExtractsFilesFoldersAndEmptyEntriesInBothFormats)
{
    struct Case {
        const char* what;
        std::vector<Item> items;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"nested folders, an empty file and an empty folder",
         {{"a/b/c/deep.txt", "deep"},
          {"a/b/c/", ""},
          {"a/b/", ""},
          {"a/top.txt", "top"},
          {"a/", ""},
          {"a/empty.txt", ""},
          {"hollow/", ""}},
         "a/ a/b/ a/b/c/ a/b/c/deep.txt=deep a/empty.txt= a/top.txt=top hollow/"},
        {"a single entry below a folder that has no entry of its own",
         {{"docs/readme.txt", "Read me.\n"}},
         "docs/ docs/readme.txt=Read me.\n"},
        {"folders and empty files only",
         {{"x/", ""}, {"x/y/", ""}, {"x/y/none.txt", ""}, {"z.txt", ""}},
         "x/ x/y/ x/y/none.txt= z.txt="},
    };
    for (const auto& c : cases) {
        for (int format : {5, 4}) {
            SCOPED_TRACE(std::string(c.what) + ", RAR " + std::to_string(format));
            fs::path archive = format == 5 ? rar5(c.items) : rar4(c.items);
            fs::path target = root / "out" / "deeper" / "target"; // made with its intermediates
            fs::remove_all(root / "out");
            EXPECT_TRUE(RarExtractor::extract(archive, target));
            EXPECT_EQ(c.expected, treeWithContents(target));
        }
    }
}

TEST_F(RarExtractorTest, NonAsciiNamesAreUtf8)
{
    const std::vector<Item> items = {{"Über/naïve ж.txt", "ü"}, {"日本語.txt", "jp"}, {"Ελλάδα/", ""}};
    for (int format : {5, 4}) {
        SCOPED_TRACE("RAR " + std::to_string(format));
        fs::path made = format == 5 ? rar5(items) : rar4(items);
        // The archive's own path is not plain ASCII either.
        fs::path archive = root / "Архив.rar";
        fs::rename(made, archive);
        fs::path target = root / "out";
        fs::remove_all(target);
        EXPECT_TRUE(RarExtractor::extract(archive, target));
        EXPECT_EQ("Über/ Über/naïve ж.txt=ü Ελλάδα/ 日本語.txt=jp", treeWithContents(target));
    }
}

// Names in the 1.5-4.x format as other tools store them. The library reads a name without a usable
// Unicode form as bytes; they come out as UTF-8 when they are UTF-8, else as code page 437.
TEST_F(RarExtractorTest, Rar4NamesStoredAsBytesOrCompactlyEncodedComeOutReadable)
{
    const std::string japanese = "abcdefghijklmnopqrs\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt"; // ...テスト.txt
    struct Case {
        const char* what;
        std::string field;
        bool unicodeFlag;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"UTF-8 under the Unicode flag, without an encoded form", japanese, true, japanese},
        {"UTF-8 without the Unicode flag", japanese, false, japanese},
        {"code page 437 without the Unicode flag",
         "\x81"
         "ber.txt",
         false, "über.txt"},
        // The plain name with "?" for what its code page lacks, a NUL, then the encoded form: the high
        // byte 0x30, a run of 19 characters copied from the plain name, three characters of high byte
        // 0x30, then four single bytes.
        {"the compact encoded form",
         std::string("abcdefghijklmnopqrs???.txt") + '\0' +
             std::string("\x30\xd5\x11\xc6\xb9\xc8\x00\x2e\x74\x78\x74", 11),
         true, japanese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rar4Writer::Entry entry{"placeholder", "data"};
        entry.nameField = c.field;
        entry.unicodeFlag = c.unicodeFlag;
        fs::path target = root / "out";
        fs::remove_all(target);
        EXPECT_TRUE(RarExtractor::extract(rar4Entries({entry}), target));
        EXPECT_EQ(c.expected + "=data", treeWithContents(target));
    }
}

TEST_F(RarExtractorTest, EncryptedArchivesAnswerNoWithoutTouchingExistingFiles)
{
    const std::vector<Item> items = {{"secret.txt", "classified"}};
    struct Case {
        const char* what;
        std::function<fs::path()> make;
    };
    const std::vector<Case> cases = {
        {"RAR 5.0, encrypted data", [&] { return rar5(items, "-pSecret1"); }},
        {"RAR 5.0, encrypted headers", [&] { return rar5(items, "-hpSecret1"); }},
        {"1.5-4.x, encrypted entry after a plain one",
         [&] {
             Rar4Writer::Entry plain{"plain.txt", "open"};
             Rar4Writer::Entry secret{"secret.txt", "classified"};
             secret.encrypted = true;
             return rar4Entries({plain, secret});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path archive = c.make();
        fs::path target = root / "out";
        fs::remove_all(target);
        writeFile(target / "secret.txt", "old");
        EXPECT_FALSE(RarExtractor::extract(archive, target));
        // The existing file is neither emptied nor replaced, and no temporary file stays behind.
        std::string expected =
            std::string(c.what).find("plain") != std::string::npos ? "plain.txt=open secret.txt=old" : "secret.txt=old";
        EXPECT_EQ(expected, treeWithContents(target));
    }
}

TEST_F(RarExtractorTest, DamagedEntryAnswersNoAndStopsWhereTheLibraryFailed)
{
    Rar4Writer::Entry first{"first.txt", "good"};
    Rar4Writer::Entry broken{"broken.txt", "bad data"};
    broken.damaged = true;
    Rar4Writer::Entry last{"last.txt", "never reached"};
    fs::path target = root / "out";
    writeFile(target / "broken.txt", "old");
    EXPECT_FALSE(RarExtractor::extract(rar4Entries({first, broken, last}), target));
    EXPECT_EQ("broken.txt=old first.txt=good", treeWithContents(target));
}

TEST_F(RarExtractorTest, DamagedHeaderAnswersNoBeforeAnythingIsWritten)
{
    fs::path archive = rar5({{"first.txt", "good"}, {"second.txt", "2"}, {"third.txt", "3"}});
    // Change one letter of the second entry's name: its header no longer matches its check value.
    std::string bytes = readFile(archive);
    size_t at = bytes.find("second.txt");
    ASSERT_NE(std::string::npos, at);
    bytes[at] = 'S';
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    fs::path target = root / "out";
    EXPECT_FALSE(RarExtractor::extract(archive, target));
    EXPECT_EQ("", treeWithContents(target)); // the headers are checked first, so no entry is written
}

TEST_F(RarExtractorTest, DamagedRar5DataAnswersNo)
{
    std::string payload(4096, 'p');
    fs::path archive = rar5({{"data.bin", payload}}, "-m0");
    // Flip one byte of the stored data.
    std::string bytes = readFile(archive);
    size_t at = bytes.find(payload);
    ASSERT_NE(std::string::npos, at);
    bytes[at + 100] = 'q';
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    fs::path target = root / "out";
    EXPECT_FALSE(RarExtractor::extract(archive, target));
    EXPECT_EQ("", treeWithContents(target));
}

TEST_F(RarExtractorTest, NotAnArchiveAnswersNoAndCreatesNothing)
{
    writeFile(root / "plain.rar", "This is not an archive at all, just text long enough to be read.");
    for (const char* name : {"plain.rar", "missing.rar"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RarExtractor::extract(root / name, root / "out"));
        EXPECT_FALSE(fs::exists(root / "out"));
    }
    EXPECT_FALSE(RarExtractor::extract(rar4({{"a.txt", "a"}}), ""));
}

TEST_F(RarExtractorTest, NamesNeverLeadOutOfTheTarget)
{
    fs::path archive = rar4({{"../escaped.txt", "out"},
                             {"a/../../escaped2.txt", "out"},
                             {"/abs/inside.txt", "abs"},
                             {"a/../back.txt", "back"},
                             {"..", ""},
                             {"ok.txt", "ok"}});
    fs::path target = root / "box" / "target";
    fs::create_directories(target);
    // Entries that climb out are not written; the rest of the archive is.
    EXPECT_TRUE(RarExtractor::extract(archive, target));
    EXPECT_EQ("target/ target/abs/ target/abs/inside.txt=abs target/back.txt=back target/ok.txt=ok",
              treeWithContents(root / "box"));
    EXPECT_FALSE(fs::exists(root / "escaped.txt"));
    EXPECT_FALSE(fs::exists(root / "escaped2.txt"));
}

TEST_F(RarExtractorTest, SymbolicLinksInsideTheTargetAreNotFollowed)
{
    fs::path outside = root / "outside";
    writeFile(outside / "keep.txt", "keep");
    fs::path target = root / "out";
    fs::create_directories(target);
    fs::create_directory_symlink(outside, target / "linkdir");
    fs::create_symlink(outside / "keep.txt", target / "linkfile");
    fs::create_directory_symlink(outside, target / "linkfolder");

    fs::path archive = rar4({{"linkdir/evil.txt", "evil"},
                             {"linkdir/deeper/evil.txt", "evil"},
                             {"linkfolder/", ""},
                             {"linkfile", "replaced"},
                             {"after.txt", "after"}});
    // The entries below links cannot be written (NO); the rest goes on. A file entry replaces the
    // link itself, never what it points to.
    EXPECT_FALSE(RarExtractor::extract(archive, target));
    EXPECT_EQ("keep.txt=keep", treeWithContents(outside));
    EXPECT_EQ("after.txt=after linkdir -> " + outside.string() + " linkfile=replaced linkfolder -> " + outside.string(),
              treeWithContents(target));
}

TEST_F(RarExtractorTest, SymbolicLinksAreSkippedAndHardLinksCopyWhatThisRunExtracted)
{
    fs::path staging = root / "links";
    writeFile(staging / "real.txt", "real");
    fs::create_symlink("real.txt", staging / "near");
    fs::create_symlink("/etc/passwd", staging / "far");
    fs::create_directories(staging / "sub");
    fs::create_hard_link(staging / "real.txt", staging / "hard.txt");
    fs::create_hard_link(staging / "real.txt", staging / "sub" / "deep.txt");

    // Symbolic links are skipped; the files around them are extracted and the answer stays YES.
    rar("a -ol " + shellQuoted((root / "symlinks.rar").string()) + " real.txt near far", staging);
    EXPECT_TRUE(RarExtractor::extract(root / "symlinks.rar", root / "out1"));
    EXPECT_EQ("real.txt=real", treeWithContents(root / "out1"));

    // Hard links to a file extracted by this run become copies of it, one folder down too; an
    // existing file in their place is replaced, not written through.
    fs::path hardlinks = root / "hardlinks.rar";
    rar("a -oh " + shellQuoted(hardlinks.string()) + " real.txt hard.txt sub/deep.txt", staging);
    writeFile(root / "out2" / "hard.txt", "old");
    fs::create_hard_link(root / "out2" / "hard.txt", root / "old-hard.txt");
    EXPECT_TRUE(RarExtractor::extract(hardlinks, root / "out2"));
    EXPECT_EQ("hard.txt=real real.txt=real sub/ sub/deep.txt=real", treeWithContents(root / "out2"));
    EXPECT_EQ("old", readFile(root / "old-hard.txt"));
    fs::remove(hardlinks);

    // Without the file they name in this run, they are skipped: the file is not in the archive, or is
    // in the target already but was not written by this run, or could not be written.
    rar("a -oh " + shellQuoted(hardlinks.string()) + " real.txt hard.txt sub/deep.txt", staging);
    rar("d " + shellQuoted(hardlinks.string()) + " real.txt", staging);
    EXPECT_TRUE(RarExtractor::extract(hardlinks, root / "out3"));
    EXPECT_EQ("", treeWithContents(root / "out3"));
    writeFile(root / "out4" / "real.txt", "mine");
    EXPECT_TRUE(RarExtractor::extract(hardlinks, root / "out4"));
    EXPECT_EQ("real.txt=mine", treeWithContents(root / "out4"));
    fs::remove(hardlinks);
    rar("a -oh " + shellQuoted(hardlinks.string()) + " real.txt hard.txt", staging);
    fs::create_directories(root / "out5" / "real.txt"); // a folder where the named file would go
    EXPECT_FALSE(RarExtractor::extract(hardlinks, root / "out5"));
    EXPECT_EQ("real.txt/", treeWithContents(root / "out5"));
}

TEST_F(RarExtractorTest, OlderFileVersionsAreSkipped)
{
    fs::path staging = root / "versions";
    writeFile(staging / "a.txt", "one");
    writeFile(staging / "b.txt", "b");
    fs::last_write_time(staging / "a.txt", fs::last_write_time(staging / "a.txt") - std::chrono::hours(24));
    fs::path archive = root / "versions.rar";
    rar("a -ver " + shellQuoted(archive.string()) + " a.txt b.txt", staging);
    writeFile(staging / "a.txt", "two");
    // The first a.txt stays in the archive as an older version (a.txt;1 to the library).
    rar("a -ver " + shellQuoted(archive.string()) + " a.txt", staging);
    EXPECT_TRUE(RarExtractor::extract(archive, root / "out1"));
    EXPECT_EQ("a.txt=two b.txt=b", treeWithContents(root / "out1"));
    // An older version alone is skipped too, and a name that merely ends in ";1" is no version.
    rar("d " + shellQuoted(archive.string()) + " a.txt", staging);
    writeFile(staging / "c.txt;1", "c");
    rar("a " + shellQuoted(archive.string()) + " c.txt\\;1", staging);
    EXPECT_TRUE(RarExtractor::extract(archive, root / "out2"));
    EXPECT_EQ("b.txt=b c.txt;1=c", treeWithContents(root / "out2"));
}

// A set written in 100 KiB volumes: its first volume, and every other, opens the whole set.
TEST_F(RarExtractorTest, VolumeSetsExtractWholeFromAnyPartAndAMissingPartAnswersNo)
{
    fs::path staging = root / "vol";
    std::string data;
    for (int i = 0; data.size() < 300000; ++i) data += std::to_string(i * 7919 % 100003) + "\n";
    writeFile(staging / "big.txt", data);
    writeFile(staging / "after.txt", "after");
    rar("a -m0 -v100k " + shellQuoted((root / "set.rar").string()) + " big.txt after.txt", staging);
    std::vector<fs::path> parts;
    for (int i = 1; fs::exists(root / ("set.part" + std::to_string(i) + ".rar")); ++i)
        parts.push_back(root / ("set.part" + std::to_string(i) + ".rar"));
    ASSERT_EQ(3u, parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].filename().string());
        fs::path target = root / ("out" + std::to_string(i));
        EXPECT_TRUE(RarExtractor::extract(parts[i], target));
        EXPECT_EQ(data, readFile(target / "big.txt"));
        EXPECT_EQ("after", readFile(target / "after.txt"));
    }
    // A missing part, the last or one between, is never waited for: NO, with nothing written.
    for (size_t missing : {parts.size() - 1, size_t(1)}) {
        SCOPED_TRACE("without " + parts[missing].filename().string());
        fs::path aside = root / "aside.rar";
        fs::rename(parts[missing], aside);
        fs::path target = root / "incomplete";
        fs::remove_all(target);
        EXPECT_FALSE(RarExtractor::extract(parts[0], target));
        EXPECT_EQ("", treeWithContents(target));
        fs::rename(aside, parts[missing]);
    }
    fs::rename(parts[0], root / "aside.rar");
    EXPECT_FALSE(RarExtractor::extract(parts[2], root / "nofirst"));
}

// Every length of a small archive cut short. A RAR 5.0 archive ends with its end-of-archive block,
// so each cut answers NO; a 1.5-4.x archive may lack that block, so a cut just after a whole entry
// reads as an archive of the entries before it, and every other cut answers NO. No cut leaves a
// partly written file.
TEST_F(RarExtractorTest, ArchivesCutShortAnswerNo)
{
    const std::vector<Item> items = {{"a.txt", "alpha"}, {"d/", ""}, {"d/b.txt", std::string(40, 'b')}, {"c.txt", "c"}};
    const std::string whole = "a.txt=alpha c.txt=c d/ d/b.txt=" + std::string(40, 'b');
    for (int format : {5, 4}) {
        SCOPED_TRACE("RAR " + std::to_string(format));
        std::string bytes = readFile(format == 5 ? rar5(items, "-m0") : rar4(items));
        fs::path cut = root / "cut.rar";
        fs::path target = root / "out";
        std::vector<std::string> answeredYes;
        for (size_t length = 0; length <= bytes.size(); ++length) {
            std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
            fs::remove_all(target);
            bool yes = RarExtractor::extract(cut, target);
            std::string got = fs::exists(target) ? treeWithContents(target) : "";
            if (yes) answeredYes.push_back(std::to_string(length) + ": " + got);
            // Whatever was written is whole: each file is one of the archive's, with all its data.
            std::istringstream written(got);
            for (std::string item; written >> item;)
                EXPECT_NE(std::string::npos, (" " + whole + " ").find(" " + item + " ")) << length << ": " << item;
        }
        std::string expected = std::to_string(bytes.size()) + ": " + whole;
        ASSERT_FALSE(answeredYes.empty()); // the whole archive answers YES
        if (format == 4) {
            // The signature and main header alone, then after a.txt, d/ and d/b.txt, and the
            // archive without its end block.
            std::vector<std::string> early = {"", "a.txt=alpha", "a.txt=alpha d/",
                                              "a.txt=alpha d/ d/b.txt=" + std::string(40, 'b'), whole};
            std::vector<std::string> got;
            for (auto& line : answeredYes) got.push_back(line.substr(line.find(": ") + 2));
            got.pop_back();
            EXPECT_EQ(early, got);
            EXPECT_EQ(expected, answeredYes.back());
        } else {
            EXPECT_EQ(std::vector<std::string>{expected}, answeredYes);
        }
    }
}

TEST_F(RarExtractorTest, AFileThatCannotBeWrittenAnswersNoAndTheRestIsExtracted)
{
    fs::path target = root / "out";
    writeFile(target / "docs", "a file where a folder is needed");
    fs::create_directories(target / "taken.txt"); // a folder where a file is needed
    fs::path archive = rar4({{"docs/readme.txt", "r"}, {"taken.txt", "t"}, {"fine.txt", "f"}});
    EXPECT_FALSE(RarExtractor::extract(archive, target));
    EXPECT_EQ("docs=a file where a folder is needed fine.txt=f taken.txt/", treeWithContents(target));
}

TEST_F(RarExtractorTest, AnExistingFileIsReplacedByANewOne)
{
    fs::path target = root / "out";
    writeFile(target / "a.txt", "old content, longer than the new one");
    // A second name for the old file shows that it was replaced, not rewritten in place.
    fs::create_hard_link(target / "a.txt", root / "old-a.txt");
    for (int format : {5, 4}) {
        SCOPED_TRACE("RAR " + std::to_string(format));
        std::vector<Item> items = {{"a.txt", "new " + std::to_string(format)}};
        EXPECT_TRUE(RarExtractor::extract(format == 5 ? rar5(items) : rar4(items), target));
        EXPECT_EQ("a.txt=new " + std::to_string(format), treeWithContents(target));
    }
    EXPECT_EQ("old content, longer than the new one", readFile(root / "old-a.txt"));
}

// More than 4 GiB of zeros (a hole in the archive, real bytes on extraction): the 64-bit sizes work
// and the data streams through. Writes 4 GiB, so it runs only when MORVELT_LARGE_TESTS is set.
TEST_F(RarExtractorTest, EntriesLargerThan4GiBExtract)
{
    if (!std::getenv("MORVELT_LARGE_TESTS")) GTEST_SKIP() << "set MORVELT_LARGE_TESTS=1 to write a 4 GiB file";
    const uint64_t size = (uint64_t(1) << 32) + 5;
    Rar4Writer::Entry big{"big.bin", ""};
    big.zeroSize = size;
    fs::path archive = rar4Entries({big, {"after.txt", "after"}});
    fs::path target = root / "out";
    EXPECT_TRUE(RarExtractor::extract(archive, target));
    EXPECT_EQ(size, fs::file_size(target / "big.bin"));
    EXPECT_EQ("after", readFile(target / "after.txt"));
}

} // namespace
