// Encrypted ZIP members through the extractor: ZipCrypto and WinZip AES from the writers people
// use, the passwords tried in turn, wrong passwords that pass the first check, and the bound on
// tries.
#include "zipmaster.h"

#include "filebytes.h"
#include "recordingconsumer.h"
#include "tempfolder.h"
#include "zipfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Alpha and Beta also serve as each other's wrong password: an archive written with one is tried
// with the other to show that a genuine password from elsewhere does not open it.
const std::string Alpha = "alpha-Pass1";
const std::string Beta = "beta-Pass2";
// A hex escape swallows every hex digit that follows it, so a letter from a to f placed directly
// after one of these escapes would change the byte; the letters here are s and r, which end it.
const std::string NonAscii = "p\xC3\xA4ssw\xC3\xB6rd-\xC3\xBF\xE2\x82\xAC"; // pässwörd-ÿ€ in UTF-8
// Compared byte for byte with what is extracted, so this text and the fixtures have to change
// together, final newline included.
const std::string SecretText = "first line\nthe secret invoice 4711 is here\nlast line\n";
const std::string NotesText = "notes with the secret invoice 4711 too\n";

// One of the encrypted archives committed beside the tests (fixtures/encrypted/make_encrypted_fixtures.sh).
std::string Encrypted(const std::string& name) {
    return std::string(GLIMBER_ZIP_FIXTURES) + "/encrypted/" + name;
}

// List order is the order of trying, which the counts of tries below depend on. An empty argument
// gives a list with nothing in it, not a null pointer; the tests cover both.
TPasswords Passwords(std::initializer_list<std::string_view> passwords) {
    auto list = std::make_shared<TPasswordList>();
    for (std::string_view password : passwords)
        list->emplace_back(password);
    return list;
}

struct TNotice {
    int Code;
    std::string Message;
};

// Whole on the inflating threads of a batch, or streamed piece by piece: every row runs through both.
struct TPathVariant {
    const char* Name;
    bool Streamed;
};
constexpr TPathVariant PathVariants[] = {{"Whole", false}, {"Streamed", true}};

class ZipDecryptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(Out);
        Zip.SetExtrBaseDir(Out);
        Zip.OnMessage = [this](int code, const std::string& message) { Notices.push_back({code, message}); };
    }

    void UseVariant(const TPathVariant& variant) {
        // A limit of 0 leaves no member small enough for the whole-buffer path. The setting stays
        // on Zip for all later calls in the test, so one call before the first Extract is enough.
        Zip.SetWholeBufferLimit(variant.Streamed ? 0 : TZipMaster::DefaultWholeBufferLimit);
        if (!variant.Streamed)
            Zip.BeginBatch();
    }

    // Writes every member with `passwords`, after emptying the folder; the files written by name.
    std::map<std::string, std::string> Extract(const std::string& archive, const TPasswords& passwords) {
        // Clearing the folder and the notices first lets a test call Extract repeatedly: files and
        // messages then belong to the latest call alone, and a leftover file cannot pass for a
        // fresh one.
        fs::remove_all(Out);
        fs::create_directory(Out);
        Notices.clear();
        Zip.SetPasswords(passwords);
        Zip.SetZipFilename(archive);
        TRecordingConsumer consumer;
        Zip.Extract(consumer);
        std::map<std::string, std::string> files;
        // A file left behind with no content would still appear as a key, so an empty result
        // proves that nothing was written, not even a truncated member.
        for (const std::string& file : FilesBelow(Out))
            files[file] = ReadBytes(Out + "/" + file);
        return files;
    }

    // Repeated codes collapse into one, so a test that cares how many messages came must check the
    // size of Notices as well.
    std::set<int> Codes() const {
        std::set<int> codes;
        for (const TNotice& notice : Notices)
            codes.insert(notice.Code);
        return codes;
    }

    // Members are initialised in declaration order, and Out is built from Scratch, so Scratch has
    // to stay above it.
    TTempFolder Scratch;
    std::string Out = Scratch / "out";
    TZipMaster Zip;
    std::vector<TNotice> Notices;
};

// Password and Text point at the constants above, so copying a row into a test parameter copies
// only addresses.
struct TWriterCase {
    const char* Name;
    const char* Archive;
    const std::string* Password;
    const char* Member;
    const std::string* Text;
};

// Writer x method: every archive opens with its password, and with none or a wrong one only says so.
const TWriterCase WriterCases[] = {
    {"InfoZipZipCrypto", "infozip-zipcrypto.zip", &Alpha, "secret.txt", &SecretText},
    {"InfoZipZipCryptoStored", "infozip-stored.zip", &Alpha, "secret.txt", &SecretText},
    {"InfoZipNonAsciiPassword", "infozip-nonascii.zip", &NonAscii, "secret.txt", &SecretText},
    {"SevenZipZipCrypto", "7zz-zipcrypto.zip", &Alpha, "secret.txt", &SecretText},
    {"SevenZipAes128", "7zz-aes128.zip", &Alpha, "secret.txt", &SecretText},
    {"SevenZipAes192", "7zz-aes192.zip", &Alpha, "secret.txt", &SecretText},
    {"SevenZipAes256", "7zz-aes256.zip", &Alpha, "secret.txt", &SecretText},
    {"BsdtarZipCrypto", "bsdtar-zipcrypt.zip", &Beta, "notes.txt", &NotesText},
    {"BsdtarAes128", "bsdtar-aes128.zip", &Beta, "notes.txt", &NotesText},
    {"BsdtarAes256", "bsdtar-aes256.zip", &Beta, "notes.txt", &NotesText},
    {"BsdtarAes256NonAsciiPassword", "bsdtar-aes256-nonascii.zip", &NonAscii, "secret.txt", &SecretText},
};

// Combining 11 archives with 2 paths gives 22 tests, each with its own fixture and thus its own
// Zip and folder.
class ZipDecryptionWriterTest : public ZipDecryptionTest,
                                public ::testing::WithParamInterface<std::tuple<TWriterCase, TPathVariant>> {};

TEST_P(ZipDecryptionWriterTest, OnlyTheRightPasswordOpensTheMember) {
    const auto& [c, variant] = GetParam();
    UseVariant(variant);
    const std::string archive = Encrypted(c.Archive);
    const std::map<std::string, std::string> opened = {{c.Member, *c.Text}};

    EXPECT_EQ(Extract(archive, Passwords({*c.Password})), opened);
    EXPECT_TRUE(Notices.empty()) << Notices.front().Message;
    // The counter holds failed tries only: the fitting password came first, so it stays at 0,
    // while two wrong ones ahead of it make it 2.
    EXPECT_EQ(Zip.PasswordTriesMade(), 0u);

    EXPECT_EQ(Extract(archive, Passwords({"not it", "nor this", *c.Password})), opened) << "each is tried in turn";
    EXPECT_EQ(Zip.PasswordTriesMade(), 2u);

    // With a null list or an empty one nothing could be tried, so the notice is that the member is
    // encrypted, not that no password fitted.
    EXPECT_TRUE(Extract(archive, nullptr).empty());
    EXPECT_EQ(Codes(), std::set<int>{NcEncrypted});
    EXPECT_TRUE(Extract(archive, Passwords({})).empty());
    EXPECT_EQ(Codes(), std::set<int>{NcEncrypted});

    // The second wrong password is Beta for rows that open with Alpha and Alpha for the others, so
    // it never equals the right one.
    EXPECT_TRUE(Extract(archive, Passwords({"not it", Alpha == *c.Password ? Beta : Alpha})).empty());
    EXPECT_EQ(Codes(), std::set<int>{NcNoPasswordFitted});
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_TRUE(Notices[0].Message.starts_with(NoticeText(NcNoPasswordFitted))) << Notices[0].Message;
    EXPECT_NE(Notices[0].Message.find(c.Member), std::string::npos) << Notices[0].Message;
}

INSTANTIATE_TEST_SUITE_P(Writers, ZipDecryptionWriterTest,
                         ::testing::Combine(::testing::ValuesIn(WriterCases), ::testing::ValuesIn(PathVariants)),
                         [](const auto& row) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, which is why the rows carry a Name apart from the
                             // archive's file name; a result reads SevenZipAes256_Streamed.
                             return std::string(std::get<0>(row.param).Name) + "_" + std::get<1>(row.param).Name;
                         });

// The wrong passwords the fixture script found to pass a ZipCrypto check byte, by archive.
std::map<std::string, std::string> CheckByteDecoys() {
    // Each line is an archive name, a tab and a password. Only the first tab splits, and lines
    // without one are skipped. A missing file gives an empty map, which the caller's check for
    // three entries catches.
    std::map<std::string, std::string> decoys;
    std::ifstream file(Encrypted("checkbyte-decoys.txt"));
    for (std::string line; std::getline(file, line);)
        if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
            decoys[line.substr(0, tab)] = line.substr(tab + 1);
    return decoys;
}

class ZipDecryptionPathTest : public ZipDecryptionTest, public ::testing::WithParamInterface<TPathVariant> {};

TEST_P(ZipDecryptionPathTest, APasswordThatPassesTheCheckByteButNotTheDataIsNeverTakenForTheRightOne) {
    UseVariant(GetParam());
    const std::map<std::string, std::string> decoys = CheckByteDecoys();
    ASSERT_EQ(decoys.size(), 3u);
    for (const auto& [archive, decoy] : decoys) {
        SCOPED_TRACE(archive + " " + decoy);
        EXPECT_TRUE(Extract(Encrypted(archive), Passwords({decoy})).empty());
        EXPECT_EQ(Codes(), std::set<int>{NcNoPasswordFitted});
        ASSERT_EQ(Notices.size(), 1u);
        EXPECT_NE(Notices[0].Message.find("passed the check byte"), std::string::npos) << Notices[0].Message;

        const std::map<std::string, std::string> opened = {{"secret.txt", SecretText}};
        EXPECT_EQ(Extract(Encrypted(archive), Passwords({decoy, Alpha})), opened) << "the next password gets its turn";
        EXPECT_TRUE(Notices.empty());
        // The decoy sits between plainly wrong passwords here, so passing the check byte must
        // neither end the search nor disturb the tries after it.
        EXPECT_EQ(Extract(Encrypted(archive), Passwords({"not it", decoy, "nor this", Alpha})), opened);
    }
}

// Flips one byte of the encrypted data of the first member of `archive`, at `from` bytes from its end.
std::string Spoilt(const std::string& archive, std::size_t from) {
    std::string bytes = ReadBytes(archive);
    // Searching back from the end record finds the last central entry, while the local header is
    // taken at offset 0; both describe the same member only when the archive holds just one.
    const std::size_t central = bytes.rfind(std::string("PK\1\2", 4), bytes.rfind(std::string("PK\5\6", 4)));
    const std::size_t local = 0;
    // Reads a little-endian number from its highest byte down: 2C 01 gives 1, then 1 * 256 + 44 =
    // 300. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended.
    const auto le = [&bytes](std::size_t at, int size) {
        std::size_t value = 0;
        for (int i = size; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    // The local header has 30 fixed bytes, then the name and extra field, whose lengths stand at
    // 26 and 28. A 10-byte name and an 11-byte extra field put the data at 51.
    const std::size_t data = local + 30 + le(local + 26, 2) + le(local + 28, 2);
    // The compressed size comes from the central entry because a writer that streams may leave it
    // zero in the local header. The value of `from` starts at 1, the last byte; 0 would point past
    // the data.
    const std::size_t at = data + le(central + 20, 4) - from;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
}

TEST_P(ZipDecryptionPathTest, AesDataThatItsAuthenticationCodeDoesNotVouchForIsNotTaken) {
    UseVariant(GetParam());
    const struct {
        const char* Archive;
        const std::string* Password;
    } cases[] = {{"7zz-aes256.zip", &Alpha}, {"bsdtar-aes128.zip", &Beta}};
    for (const auto& c : cases) {
        // WinZip AES ends the member's data with a 10-byte code, so 11 from the end is the last
        // encrypted byte and 1 is the last byte of the code.
        for (std::size_t from : {std::size_t{11}, std::size_t{1}}) { // the last byte of data; the code itself
            SCOPED_TRACE(std::string(c.Archive) + " " + std::to_string(from));
            const std::string spoilt = Scratch / "spoilt.zip";
            WriteBytes(spoilt, Spoilt(Encrypted(c.Archive), from));
            EXPECT_TRUE(Extract(spoilt, Passwords({*c.Password})).empty());
            EXPECT_EQ(Codes(), std::set<int>{NcNoPasswordFitted});
            ASSERT_FALSE(Notices.empty());
            EXPECT_NE(Notices[0].Message.find("authentication code"), std::string::npos) << Notices[0].Message;
        }
    }
}

TEST_P(ZipDecryptionPathTest, OnlyTheEncryptedMembersOfAMixedArchiveNeedAPassword) {
    UseVariant(GetParam());
    const std::string archive = Encrypted("infozip-mixed.zip");
    const std::map<std::string, std::string> plain = {{"other.txt", "an invoice that is not secret\n"},
                                                      {"plain.txt", "nothing to see here\n"}};
    EXPECT_EQ(Extract(archive, nullptr), plain);
    EXPECT_EQ(Codes(), std::set<int>{NcEncrypted});
    std::map<std::string, std::string> all = plain;
    all["secret.txt"] = SecretText;
    // Beta fails before Alpha fits, yet no notice is expected: a failed try is reported only if
    // the member stays closed.
    EXPECT_EQ(Extract(archive, Passwords({Beta, Alpha})), all);
    EXPECT_TRUE(Notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ZipDecryptionPathTest, ::testing::ValuesIn(PathVariants),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(ZipDecryptionTest, TriesOfWrongPasswordsAreBoundedPerExtractAndTheRestIsTold) {
    const std::string archive = Scratch / "many.zip";
    WriteBytes(archive, ziptest::CopiesOfFirstMember(ReadBytes(Encrypted("7zz-aes128.zip")), 40));
    // With two wrong passwords, 24 tries use up 12 members and the 25th is the first password on
    // the 13th. That member was not fully tried, so it counts among the 40 - 12 = 28 left over.
    Zip.SetPasswordTries(25);

    EXPECT_TRUE(Extract(archive, Passwords({"wrong", "also wrong"})).empty());
    EXPECT_EQ(Zip.PasswordTriesMade(), 25u);
    EXPECT_EQ(Codes(), (std::set<int>{NcNoPasswordFitted, NcPasswordTriesSpent}));
    for (const TNotice& notice : Notices) {
        SCOPED_TRACE(notice.Message);
        // 12 members had both tried, the 13th one: the 28 after it none.
        const char* count = notice.Code == NcNoPasswordFitted ? "12 members" : "28 members";
        EXPECT_NE(notice.Message.find(count), std::string::npos);
    }

    // The password that fitted the member before is tried first: one wrong try in all.
    EXPECT_EQ(Extract(archive, Passwords({"wrong", Alpha})).size(), 40u);
    EXPECT_EQ(Zip.PasswordTriesMade(), 1u);
    EXPECT_TRUE(Notices.empty());
}

TEST_F(ZipDecryptionTest, AStopAskedWhilePasswordsAreTriedEndsTheExtractionInsideTheMember) {
    std::vector<std::string> wrong;
    for (int i = 0; i < 400; ++i)
        wrong.push_back("wrong " + std::to_string(i));
    auto list = std::make_shared<TPasswordList>();
    for (const std::string& password : wrong)
        list->emplace_back(password);
    int asked = 0;
    Zip.OnProgress = [&asked] { return ++asked > 1; }; // goes on between members, stops when asked inside
    EXPECT_TRUE(Extract(Encrypted("7zz-aes256.zip"), list).empty());
    EXPECT_TRUE(Zip.Aborted());
    // Fewer than 400 tries for a single member shows that the stop was heeded between passwords,
    // not after the list had run out.
    EXPECT_LT(Zip.PasswordTriesMade(), 400u);
    EXPECT_TRUE(Notices.empty()) << "a stopped extraction tells nothing";
}

TEST_F(ZipDecryptionTest, PasswordsAreWipedWhenTheLastHolderLetsGo) {
    TSecretBytes secret(std::string_view("hunter2"));
    EXPECT_EQ(secret.View(), "hunter2");
    TSecretBytes moved(std::move(secret));
    // The standard promises no particular state for most moved-from objects; here emptiness is
    // required, so that the bytes have one holder at a time.
    EXPECT_TRUE(secret.Empty()) << "a move leaves nothing behind"; // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.View(), "hunter2");
    unsigned char bytes[] = {1, 2, 3, 4};
    WipeBytes(bytes, sizeof bytes);
    // The length is passed explicitly because a string built from the pointer alone would end at
    // the first zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), std::string(4, '\0'));
}

} // namespace
