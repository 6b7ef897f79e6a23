/*
 * Runs the archive engine against real files in a temporary folder. zip packs a FileSet into an
 * archive, and unZip and unRar extract an archive into a target path. The installed zip and unzip
 * tools act as a second reader of what the engine writes and as makers of archives it must read.
 * The Owner delegate records each unZipError report and whether the target still existed at that
 * moment, which shows that failed runs clean up before telling the owner. Cases cover entry
 * naming, passwords, permissions, Zip64, damaged input, the TargetFolder cleanup rules and a
 * released owner.
 */
#include "core/FileObject.h"
#include "core/Morvelt.h"
#include "core/MorveltDelegate.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Keeps every reported archive and, per report, whether the folder at target existed then; target
// must be set before the run whose reports it should judge.
struct Owner : MorveltDelegate {
    std::vector<std::shared_ptr<FileObject>> errors;
    std::string targetExistedWhenTold; // "yes"/"no" per report: the folder is removed before the report
    std::string target;
    void unZipError(const std::shared_ptr<FileObject>& file) override
    {
        errors.push_back(file);
        targetExistedWhenTold += exists(target) ? "yes" : "no";
    }
};

class MorveltTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing zip or unzip tool fails every test here in SetUp; the engine gets the owner as
        // delegate before each test body runs.
        ASSERT_TRUE(haveTool("zip") && haveTool("unzip"));
        engine->setDelegate(owner);
    }
    // unzip -Z1 prints entry names only, one per line; sorting them keeps expectations independent
    // of the order the engine wrote entries in.
    std::string unzipList(const std::string& archive)
    {
        std::string out;
        run("unzip -Z1 " + shellQuoted(archive) + " | sort", &out);
        return out;
    }

    TempDir dir;
    // The fixture is built anew for each test, so the engine's remembered archive and target never
    // carry from one test into another.
    std::shared_ptr<Morvelt> engine = Morvelt::create();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

FileSet records(std::initializer_list<std::shared_ptr<FileObject>> list)
{
    return FileSet(list);
}

TEST_F(MorveltTest, PacksRecordsThatUnzipReads)
{
    writeFile(dir / "a.txt", "alpha");
    writeFile(dir / "Photos/one.jpg", "1");
    writeFile(dir / "Photos/.hidden", "h");
    writeFile(dir / "Photos/trip/two.jpg", "2");
    writeFile(dir / "Photos/empty.txt", "");
    std::filesystem::create_directories(dir / "Photos/nothing/inside");
    // A folder record packs its whole tree with names relative to its parent: hidden and empty
    // files are kept, and no folder gets an entry of its own, so the empty nothing/inside vanishes
    // from the listing.
    auto files = records({FileObject::fileWithPath(dir / "a.txt"), FileObject::folderWithPath(dir / "Photos")});

    ASSERT_TRUE(engine->zip(files, dir / "out.zip", std::nullopt));
    EXPECT_EQ("Photos/.hidden\nPhotos/empty.txt\nPhotos/one.jpg\nPhotos/trip/two.jpg\na.txt\n",
              unzipList(dir / "out.zip"));
    // Extracting with unzip shows that the contents, including an empty file, survive the round
    // trip.
    ASSERT_EQ(0, run("unzip -q " + shellQuoted(dir / "out.zip") + " -d " + shellQuoted(dir / "unzipped")));
    EXPECT_EQ("alpha", readFile(dir / "unzipped/a.txt"));
    EXPECT_EQ("2", readFile(dir / "unzipped/Photos/trip/two.jpg"));
    EXPECT_EQ("", readFile(dir / "unzipped/Photos/empty.txt"));
}

TEST_F(MorveltTest, RecordsOfOneNameGetNumberedEntryNames)
{
    writeFile(dir / "one/a.txt", "first");
    writeFile(dir / "two/a.txt", "second");
    writeFile(dir / "three/a 1.txt", "third");
    writeFile(dir / "x/Photos/p.jpg", "p1");
    writeFile(dir / "y/Photos/p.jpg", "p2");
    auto files = records({FileObject::fileWithPath(dir / "one/a.txt"), FileObject::fileWithPath(dir / "two/a.txt"),
                          FileObject::fileWithPath(dir / "three/a 1.txt"), FileObject::folderWithPath(dir / "x/Photos"),
                          FileObject::folderWithPath(dir / "y/Photos")});
    // Five distinct paths give five records; equal display names don't merge them, since equality
    // uses the path only.
    ASSERT_EQ(5u, files.size());
    ASSERT_TRUE(engine->zip(files, dir / "out.zip", std::nullopt));
    // The second a.txt becomes "a 1.txt". The third record's own name "a 1.txt" is then taken, so
    // the same rule numbers it to "a 1 1.txt". A folder is numbered on its folder name, giving
    // "Photos 1/p.jpg" for the second Photos.
    EXPECT_EQ("Photos 1/p.jpg\nPhotos/p.jpg\na 1 1.txt\na 1.txt\na.txt\n", unzipList(dir / "out.zip"));
    ASSERT_TRUE(engine->unZip(FileObject::fileWithPath(dir / "out.zip"), dir / "out", std::nullopt));
    EXPECT_EQ("first", readFile(dir / "out/a.txt"));
    EXPECT_EQ("second", readFile(dir / "out/a 1.txt"));
    EXPECT_EQ("third", readFile(dir / "out/a 1 1.txt")); // the rule numbers the taken name itself
    EXPECT_EQ("p2", readFile(dir / "out/Photos 1/p.jpg"));
}

TEST_F(MorveltTest, PasswordProtectsEveryEntryForUnzipAndForUs)
{
    writeFile(dir / "in/a.txt", "alpha");
    writeFile(dir / "in/sub/b.txt", std::string(300000, 'b'));
    auto files = records({FileObject::folderWithPath(dir / "in")});
    // The second password holds non-ASCII UTF-8 and a space, so the engine and unzip must both
    // take it as the same bytes.
    for (std::string password : {"secret", "p\xC3\xA4sswörd \xE2\x82\xAC"}) {
        TempDir out;
        std::string archive = out / "locked.zip";
        ASSERT_TRUE(engine->zip(files, archive, password));
        std::string listing;
        // Counts entries that unzip marks encrypted; the folder holds two files, so "2" means
        // every entry is protected.
        run("unzip -Z -v " + shellQuoted(archive) + " | grep -c 'file security status: *encrypted'", &listing);
        EXPECT_EQ("2\n", listing) << password;
        // A wrong password must make unzip fail, which shows the protection is real rather than a
        // flag.
        EXPECT_NE(0, run("unzip -q -P wrong " + shellQuoted(archive) + " -d " + shellQuoted(out / "wrong")));
        ASSERT_EQ(0,
                  run("unzip -q -P " + shellQuoted(password) + " " + shellQuoted(archive) + " -d " +
                      shellQuoted(out / "unzip")))
            << password;
        EXPECT_EQ("alpha", readFile(out / "unzip/in/a.txt"));
        EXPECT_EQ(std::string(300000, 'b'), readFile(out / "unzip/in/sub/b.txt"));

        // The engine must read back its own encrypted entries, including the 300000-byte one, with
        // the same password.
        ASSERT_TRUE(engine->unZip(FileObject::fileWithPath(archive), out / "ours", password));
        EXPECT_EQ("alpha", readFile(out / "ours/in/a.txt"));
        EXPECT_EQ(std::string(300000, 'b'), readFile(out / "ours/in/sub/b.txt"));
    }
    // An empty password writes without encryption.
    ASSERT_TRUE(engine->zip(files, dir / "open.zip", std::string()));
    EXPECT_EQ(0, run("unzip -q " + shellQuoted(dir / "open.zip") + " -d " + shellQuoted(dir / "open")));
    EXPECT_TRUE(owner->errors.empty());
}

TEST_F(MorveltTest, NonAsciiNamesAreListedByUnzip)
{
    std::string name = "\xC3\x9Cn\xC3\xAF"
                       "c\xC3\xB8"
                       "d\xC3\xA9 \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt"; // Ünïcødé файл.txt
    writeFile(dir / name, "x");
    ASSERT_TRUE(engine->zip(records({FileObject::fileWithPath(dir / name)}), dir / "names.zip", std::nullopt));
    std::string listing;
    ASSERT_EQ(0, run("unzip -l " + shellQuoted(dir / "names.zip"), &listing));
    // The listing has to contain the name byte for byte, so unzip reads the stored name as UTF-8.
    EXPECT_NE(std::string::npos, listing.find(name)) << listing;
    ASSERT_TRUE(engine->unZip(FileObject::fileWithPath(dir / "names.zip"), dir / "out", std::nullopt));
    EXPECT_EQ("x", readFile(dir / "out" + ("/" + name)));
}

TEST_F(MorveltTest, PackedPermissionBitsComeBack)
{
    writeFile(dir / "in/run.sh", "#!/bin/sh\n");
    writeFile(dir / "in/secret.txt", "s");
    chmod((dir / "in/run.sh").c_str(), 0755);
    chmod((dir / "in/secret.txt").c_str(), 0600);
    ASSERT_TRUE(engine->zip(records({FileObject::folderWithPath(dir / "in")}), dir / "modes.zip", std::nullopt));
    // With umask 022, a file created with the default 0666 would end up 0644, which differs from
    // both modes checked below, so matching them shows the modes came from the archive. The old
    // umask is restored before the assertion can return early.
    mode_t old = umask(022);
    bool ok = engine->unZip(FileObject::fileWithPath(dir / "modes.zip"), dir / "out", std::nullopt);
    umask(old);
    ASSERT_TRUE(ok);
    struct stat script {
    }, secret{};
    lstat((dir / "out/in/run.sh").c_str(), &script);
    lstat((dir / "out/in/secret.txt").c_str(), &secret);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    EXPECT_EQ(0755u, script.st_mode & 07777);
    EXPECT_EQ(0600u, secret.st_mode & 07777);
}

TEST_F(MorveltTest, ExtractsArchivesMadeByZip)
{
    writeFile(dir / "in/docs/readme.txt", "read me");
    writeFile(dir / "in/zero.bin", "");
    std::filesystem::create_directories(dir / "in/empty");
    // Zip timestamps use DOS time with two-second resolution, so an even second (10) round-trips
    // exactly.
    setMtime(dir / "in/docs/readme.txt", localTime(2020, 5, 6, 7, 8, 10));
    ASSERT_EQ(0,
              run("cd " + shellQuoted(dir / "in") +
                  " && zip -q -r ../plain.zip . && zip -q -r -P 'pässword' ../locked.zip ."));
    // -fz forces Zip64 records even for these small files, which the grep below confirms.
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q -r -fz ../zip64.zip ."));
    std::string records;
    run("unzip -Z -v " + shellQuoted(dir / "zip64.zip") + " | grep -c '64-bit sizes'", &records);
    EXPECT_NE("0\n", records); // the archive really carries Zip64 records

    struct Case {
        const char* archive;
        std::optional<std::string> password;
    };
    for (auto& c : {Case{"plain.zip", std::nullopt}, Case{"locked.zip", "pässword"}, Case{"zip64.zip", std::nullopt}}) {
        TempDir out;
        ASSERT_TRUE(engine->unZip(FileObject::fileWithPath(dir / c.archive), out / "x", c.password)) << c.archive;
        // Archives made by zip carry folder entries, so the empty folder comes back along with
        // docs/ and the empty zero.bin.
        EXPECT_EQ("docs/ docs/readme.txt empty/ zero.bin", tree(out / "x")) << c.archive;
        EXPECT_EQ("read me", readFile(out / "x/docs/readme.txt")) << c.archive;
        EXPECT_EQ(localTime(2020, 5, 6, 7, 8, 10), mtimeOf(out / "x/docs/readme.txt")) << c.archive;
    }
    EXPECT_TRUE(owner->errors.empty());
}

TEST_F(MorveltTest, WrongPasswordRemovesTheNewFolderAndTellsTheOwner)
{
    writeFile(dir / "in/a.txt", std::string(10000, 'a'));
    writeFile(dir / "in/b.txt", "stored");
    ASSERT_EQ(0,
              run("cd " + shellQuoted(dir / "in") +
                  " && zip -q -P right ../deflated.zip a.txt && zip -q -0 -P right ../stored.zip b.txt"));
    // A deflated and a stored entry, each tried with a wrong password and with none; every run
    // must fail, report once and remove all folders it created.
    for (auto& name : {"deflated.zip", "stored.zip"}) {
        for (std::optional<std::string> password :
             {std::optional<std::string>("wrong"), std::optional<std::string>()}) {
            auto archive = FileObject::fileWithPath(dir / name);
            owner->errors.clear();
            owner->targetExistedWhenTold.clear();
            // Set before the run so that Owner can tell whether the target still existed when the
            // report came.
            owner->target = dir / "new/target";
            EXPECT_FALSE(engine->unZip(archive, owner->target, password)) << name;
            ASSERT_EQ(1u, owner->errors.size()) << name;
            EXPECT_EQ(archive, owner->errors[0]);
            EXPECT_EQ("no", owner->targetExistedWhenTold);
            EXPECT_FALSE(exists(dir / "new")) << name; // every folder the run made is gone
            // After the failure the engine still holds the archive and target of that run,
            // readable through zipFile and pathToUnZip.
            EXPECT_EQ(archive, engine->zipFile());
            EXPECT_EQ(dir / "new/target", engine->pathToUnZip());
        }
    }
}

TEST_F(MorveltTest, ReadFailureInAnExistingFolderRemovesOnlyWhatTheRunWrote)
{
    writeFile(dir / "in/first.txt", "plain");
    writeFile(dir / "in/sub/second.txt", "plain too");
    writeFile(dir / "in/third.txt", std::string(5000, 't'));
    // mixed.zip holds two plain entries and then one encrypted with "right", so a run without a
    // password writes two files before it fails.
    ASSERT_EQ(0,
              run("cd " + shellQuoted(dir / "in") +
                  " && zip -q ../mixed.zip first.txt sub/second.txt && zip -q -P right ../mixed.zip third.txt"));
    writeFile(dir / "target/mine.txt", "was here");
    owner->target = dir / "target";
    // The target existed before the run and no TargetFolder is passed, so the folder and mine.txt
    // stay; only first.txt and sub, which this run wrote, are removed.
    EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / "mixed.zip"), dir / "target", std::nullopt));
    EXPECT_EQ(1u, owner->errors.size());
    EXPECT_EQ("yes", owner->targetExistedWhenTold);
    EXPECT_EQ("mine.txt", tree(dir / "target"));
    EXPECT_EQ("was here", readFile(dir / "target/mine.txt"));

    // With the right password all three entries land beside mine.txt, so the failed run left
    // nothing that blocks a retry.
    EXPECT_TRUE(engine->unZip(FileObject::fileWithPath(dir / "mixed.zip"), dir / "target", "right"));
    EXPECT_EQ("first.txt mine.txt sub/ sub/second.txt third.txt", tree(dir / "target"));
}

TEST_F(MorveltTest, DamagedFirstEntryBehavesLikeAWrongPassword)
{
    std::string text;
    for (int i = 0; i < 5000; i++) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    writeFile(dir / "in/a.txt", text);
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q ../damaged.zip a.txt"));
    auto bytes = readFile(dir / "damaged.zip");
    // 30 is the fixed size of a zip local file header and 5 the length of "a.txt", so both flipped
    // bytes lie past the header and the name.
    bytes[30 + 5 + 200] ^= 0x5A; // inside the deflated data of a.txt
    bytes[30 + 5 + 201] ^= 0x5A;
    writeFile(dir / "damaged.zip", bytes);
    EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / "damaged.zip"), dir / "out", std::nullopt));
    EXPECT_EQ(1u, owner->errors.size());
    // A damaged first entry is reported like a password failure, and the folder the run created is
    // removed.
    EXPECT_FALSE(exists(dir / "out"));
}

TEST_F(MorveltTest, AesEntryIsNoPasswordMatter)
{
    // Method 99 is the compression method the ZIP format uses for AES-encrypted entries.
    ASSERT_TRUE(makeArchiveWithMethod(dir / "aes.zip", 99, dir / "make.py"));
    EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / "aes.zip"), dir / "out", std::string("pw")));
    EXPECT_TRUE(owner->errors.empty()); // no password dialog that could never succeed
    // Unlike a password failure, this failure is not reported and leaves the new folder and
    // first.txt in place.
    EXPECT_EQ("first.txt", tree(dir / "out"));
}

// The browser claims the extraction folder (made empty under a free numbered name) before the run:
// a failure must not leave it behind, or the next try would get the next number.
TEST_F(MorveltTest, ClaimedTargetFolderGoesOnFailure)
{
    writeFile(dir / "in/a.txt", std::string(1000, 'a'));
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q -P right ../locked.zip a.txt"));
    ASSERT_TRUE(makeArchiveWithMethod(dir / "aes.zip", 99, dir / "make.py"));
    writeFile(dir / "notes.zip", "no archive");
    struct Case {
        const char* archive;
        std::optional<std::string> password;
        TargetFolder folder;
        bool ok;
        std::string left; // the target folder's tree afterwards, "gone" when it is gone
    };
    // ClaimedForThisRun lets a failed run delete the target even though it existed before the run;
    // MayExist keeps a folder that existed before. The AES row shows that a claimed folder
    // survives a failure that isn't a password or read failure.
    const auto claimed = TargetFolder::ClaimedForThisRun, mayExist = TargetFolder::MayExist;
    for (auto& c : {
             Case{"locked.zip", "wrong", claimed, false, "gone"},
             Case{"locked.zip", std::nullopt, claimed, false, "gone"},
             Case{"notes.zip", std::nullopt, claimed, false, "gone"},
             Case{"missing.zip", std::nullopt, claimed, false, "gone"},
             Case{"aes.zip", std::nullopt, claimed, false, "first.txt"}, // what was extracted stays
             Case{"locked.zip", "right", claimed, true, "a.txt"},
             Case{"locked.zip", "wrong", mayExist, false, ""}, // a folder from before stays
             Case{"notes.zip", std::nullopt, mayExist, false, ""},
         }) {
        TempDir out;
        // Each run starts from an existing empty folder, as the claimed folder would be.
        std::filesystem::create_directories(out / "Archive 1");
        bool ok = engine->unZip(FileObject::fileWithPath(dir / c.archive), out / "Archive 1", c.password, c.folder);
        EXPECT_EQ(c.ok, ok) << c.archive;
        EXPECT_EQ(c.left, exists(out / "Archive 1") ? tree(out / "Archive 1") : "gone") << c.archive;
    }
    // unRar follows the same rule: a failed run removes a claimed folder and keeps one that may
    // have existed.
    for (auto folder : {claimed, mayExist}) {
        std::filesystem::create_directories(dir / "rar");
        EXPECT_FALSE(engine->unRar(FileObject::fileWithPath(dir / "notes.zip"), dir / "rar", folder));
        EXPECT_EQ(folder == mayExist, exists(dir / "rar"));
    }
}

// A file another program saved into the claimed folder after the claim (before the damaged entry is
// reached) survives the failed run; the run's own files go.
TEST_F(MorveltTest, FailedRunInAClaimedFolderKeepsAnotherProgramsFile)
{
    writeFile(dir / "in/first.txt", std::string(3000, 'f'));
    writeFile(dir / "in/sub/second.txt", std::string(3000, 's'));
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q ../bad.zip first.txt sub/second.txt"));
    // The second entry's CRC in its central record no longer matches its data.
    auto bytes = readFile(dir / "bad.zip");
    // Searches for the central directory signature PK\x01\x02 again after the first one, which
    // finds the second entry's header. Offset 16 in that header is the CRC-32 field (4 signature,
    // 2+2 version, 2 flags, 2 method, 2 time, 2 date), so one flipped bit makes the second entry
    // fail its check.
    const size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 4);
    ASSERT_NE(std::string::npos, second);
    bytes[second + 16] ^= 0x01;
    writeFile(dir / "bad.zip", bytes);

    std::filesystem::create_directories(dir / "out/Archive 1");
    writeFile(dir / "out/Archive 1/saved meanwhile.txt", "another program's");
    owner->target = dir / "out/Archive 1";
    EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / "bad.zip"), dir / "out/Archive 1", std::nullopt,
                               TargetFolder::ClaimedForThisRun));
    EXPECT_EQ(1u, owner->errors.size());
    // The run's own first.txt and the sub folder are gone, while the claimed folder stays because
    // it still holds the other program's file.
    EXPECT_EQ("Archive 1/ Archive 1/saved meanwhile.txt", tree(dir / "out"));
    EXPECT_EQ("another program's", readFile(dir / "out/Archive 1/saved meanwhile.txt"));
}

TEST_F(MorveltTest, SomethingThatIsNoArchive)
{
    writeFile(dir / "notes.zip", "just some text, no archive at all");
    std::filesystem::create_directories(dir / "folder.zip");
    // A text file, a missing path and a folder named like an archive all fail without creating out
    // and without a report, since none of them is a password problem.
    for (auto& name : {"notes.zip", "missing.zip", "folder.zip"}) {
        EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / name), dir / "out", std::nullopt)) << name;
        EXPECT_FALSE(exists(dir / "out")) << name;
    }
    EXPECT_TRUE(owner->errors.empty());
    // A null archive, an absent target and a record with an identifier but no path are each
    // refused.
    EXPECT_FALSE(engine->unZip(nullptr, dir / "out", std::nullopt));
    EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / "notes.zip"), std::nullopt, std::nullopt));
    EXPECT_FALSE(engine->unZip(FileObject::fileWithID("7", "box.zip"), dir / "out", std::nullopt));
}

TEST_F(MorveltTest, PackingAnswersNoForNothingToPack)
{
    writeFile(dir / "a.txt", "a");
    auto files = records({FileObject::fileWithPath(dir / "a.txt")});
    EXPECT_FALSE(engine->zip(FileSet{}, dir / "out.zip", std::nullopt));
    EXPECT_FALSE(engine->zip(std::nullopt, dir / "out.zip", std::nullopt));
    EXPECT_FALSE(engine->zip(files, std::nullopt, std::nullopt));
    EXPECT_FALSE(engine->zip(files, dir / "no/such/folder/out.zip", std::nullopt)); // cannot be created
    // None of the refused calls left anything behind, not even a partial archive.
    EXPECT_EQ("a.txt", tree(dir.path()));

    // A folder that holds only an empty folder gives an archive without entries.
    std::filesystem::create_directories(dir / "Only/empty");
    // The folder holds only an empty folder, and folders get no entries of their own, so packing
    // succeeds with an archive of no entries.
    EXPECT_TRUE(engine->zip(records({FileObject::folderWithPath(dir / "Only")}), dir / "empty.zip", std::nullopt));
    std::string listing;
    run("unzip -l " + shellQuoted(dir / "empty.zip"), &listing);
    EXPECT_NE(std::string::npos, listing.find("zipfile is empty")) << listing;
}

TEST_F(MorveltTest, PackingFailureLeavesNoArchive)
{
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "kept.zip", "an older file of that name");
    // gone.txt doesn't exist, so packing fails after a.txt is found. No out.zip may remain, and an
    // existing kept.zip must keep its old bytes.
    auto files = records({FileObject::fileWithPath(dir / "a.txt"), FileObject::fileWithPath(dir / "gone.txt")});
    EXPECT_FALSE(engine->zip(files, dir / "out.zip", std::nullopt));
    EXPECT_FALSE(engine->zip(files, dir / "kept.zip", "pw"));
    EXPECT_FALSE(engine->zip(records({FileObject::folderWithPath(dir / "gone")}), dir / "out.zip", std::nullopt));
    EXPECT_EQ("a.txt kept.zip", tree(dir.path()));
    EXPECT_EQ("an older file of that name", readFile(dir / "kept.zip"));

    // Success replaces what is at the path.
    EXPECT_TRUE(engine->zip(records({FileObject::fileWithPath(dir / "a.txt")}), dir / "kept.zip", std::nullopt));
    // Once a run succeeds, the file at the path is replaced by the new archive.
    EXPECT_EQ("a.txt\n", unzipList(dir / "kept.zip"));
}

TEST_F(MorveltTest, UnRarChecksItsArgumentsAndExtracts)
{
    // The argument and missing-archive checks run before the rar tool check, so they run even
    // where rar is absent.
    EXPECT_FALSE(engine->unRar(nullptr, dir / "out"));
    EXPECT_FALSE(engine->unRar(FileObject::fileWithPath(dir / "x.rar"), std::nullopt));
    EXPECT_FALSE(engine->unRar(FileObject::fileWithPath(dir / "x.rar"), dir / "out")); // no such archive
    EXPECT_FALSE(exists(dir / "out"));
    if (!haveTool("rar")) GTEST_SKIP() << "rar is not installed";
    writeFile(dir / "in/docs/readme.txt", "read me");
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && rar a -idq ../docs.rar docs"));
    EXPECT_TRUE(engine->unRar(FileObject::fileWithPath(dir / "docs.rar"), dir / "out"));
    EXPECT_EQ("read me", readFile(dir / "out/docs/readme.txt"));
    EXPECT_TRUE(owner->errors.empty());
}

TEST_F(MorveltTest, OwnerThatIsGoneIsNotTold)
{
    writeFile(dir / "in/a.txt", std::string(1000, 'a'));
    ASSERT_EQ(0, run("cd " + shellQuoted(dir / "in") + " && zip -q -P right ../locked.zip a.txt"));
    // Releasing the owner before the run: the wrong password still fails and cleans up, and the
    // engine must not call the released delegate.
    owner.reset();
    EXPECT_FALSE(engine->unZip(FileObject::fileWithPath(dir / "locked.zip"), dir / "out", "wrong"));
    EXPECT_FALSE(exists(dir / "out"));
}

// Packs and extracts an entry larger than 4 GiB (a sparse file): slow, and needs about 5 GiB of disk.
TEST_F(MorveltTest, Zip64LargeEntryRoundTrip)
{
    if (!getenv("MORVELT_LARGE_TESTS")) GTEST_SKIP() << "set MORVELT_LARGE_TESTS=1 to pack a 4 GiB file";
    // 4 << 30 is 4294967296; adding 12345 gives 4294979641, which is past 4294967295, the largest
    // size a 32-bit zip field holds, so Zip64 sizes are needed.
    const off_t size = (off_t(4) << 30) + 12345;
    {
        int fd = open((dir / "big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate makes the file sparse, so it takes little disk until extracted; the five bytes
        // written at the end give it non-zero data to carry.
        ASSERT_EQ(0, ftruncate(fd, size));
        ASSERT_EQ(5, pwrite(fd, "tail!", 5, size - 5));
        close(fd);
    }
    writeFile(dir / "small.txt", "after the big one");
    auto files = records({FileObject::fileWithPath(dir / "big.bin"), FileObject::fileWithPath(dir / "small.txt")});
    ASSERT_TRUE(engine->zip(files, dir / "big.zip", std::nullopt));
    // unzip -tq checks every entry's CRC, so a second reader accepts the Zip64 archive.
    EXPECT_EQ(0, run("unzip -tq " + shellQuoted(dir / "big.zip")));
    // Removing the source frees its disk space before the extracted copy is written.
    std::filesystem::remove(dir / "big.bin");
    ASSERT_TRUE(engine->unZip(FileObject::fileWithPath(dir / "big.zip"), dir / "out", std::nullopt));
    EXPECT_EQ(uintmax_t(size), std::filesystem::file_size(dir / "out/big.bin"));
    EXPECT_EQ("after the big one", readFile(dir / "out/small.txt"));
}

} // namespace
