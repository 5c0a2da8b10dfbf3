// The protocol log: which credentials it hides, how it records a dialogue, and where.

#include "exchange/ExchangeProfile.h"
#include "exchange/ProtocolLog.h"

#include "exchange/CurlSession.h"
#include "platform/Classes.h"
#include "platform/Paths.h"

#include <regex>

#include <sys/stat.h>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The lines a client sent, through one mask, with the server's lines between them
// (those that begin with "S: ").
std::vector<std::string> Dialogue(std::initializer_list<std::string> lines)
{
    TCredentialMask mask;
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        if (line.rfind("S: ", 0) == 0) {
            mask.Incoming(line.substr(3));
            continue;
        }
        shown.push_back(mask.OutgoingCommand(line));
    }
    return shown;
}

TEST(CredentialMaskTest, HidesMailLoginsAndTheirWholeExchange)
{
    EXPECT_THAT(Dialogue({"EHLO vm", "AUTH PLAIN AGNsaWVudABzZWNyZXQ=", "S: 235 2.7.0 Authentication successful",
                          "MAIL FROM:<client@example.test>"}),
                ElementsAre("EHLO vm", "AUTH PLAIN ****", "MAIL FROM:<client@example.test>"));
    EXPECT_THAT(Dialogue({"AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "Y2xpZW50", "S: 334 UGFzc3dvcmQ6", "c2VjcmV0",
                          "S: 235 2.7.0 Authentication successful", "MAIL FROM:<a@b>"}),
                ElementsAre("AUTH LOGIN", "****", "****", "MAIL FROM:<a@b>"));
    // A refused login ends the exchange too.
    EXPECT_THAT(Dialogue({"AUTH PLAIN", "S: 334 ", "AGNsaWVudAB3cm9uZw==", "S: 535 5.7.8 invalid", "QUIT"}),
                ElementsAre("AUTH PLAIN", "****", "QUIT"));
    // POP3 and IMAP.
    EXPECT_THAT(Dialogue({"USER client", "PASS secret", "S: +OK Logged in.", "STAT"}),
                ElementsAre("USER client", "PASS ****", "STAT"));
    EXPECT_THAT(Dialogue({"APOP client 1f3a", "S: +OK"}), ElementsAre("APOP ****"));
    EXPECT_THAT(Dialogue({"AUTH PLAIN", "S: + ", "AGNsaWVudABzZWNyZXQ=", "S: +OK Logged in.", "LIST"}),
                ElementsAre("AUTH PLAIN", "****", "LIST"));
    EXPECT_THAT(Dialogue({"A001 CAPABILITY", "A002 LOGIN client \"se cret\"", "S: A002 OK", "A003 SELECT INBOX"}),
                ElementsAre("A001 CAPABILITY", "A002 LOGIN ****", "A003 SELECT INBOX"));
    EXPECT_THAT(Dialogue({"A002 AUTHENTICATE PLAIN", "S: +", "AGNsaWVudABzZWNyZXQ=", "S: A002 OK Logged in",
                          "A003 SELECT INBOX"}),
                ElementsAre("A002 AUTHENTICATE PLAIN", "****", "A003 SELECT INBOX"));
}

// The proxy's header and the form's password part in a real log: SendersTest.
TEST(CredentialMaskTest, HidesHttpCredentialsInHeadersAndForms)
{
    TCredentialMask mask;
    EXPECT_EQ(mask.OutgoingCommand("authorization: Basic Y2xpZW50OnNlY3JldA=="), "authorization: Basic ****");
    EXPECT_EQ(mask.OutgoingCommand("Content-Type: multipart/form-data"), "Content-Type: multipart/form-data");

    EXPECT_EQ(mask.OutgoingData("action=list&user1=client&pwd1=p%26ss&prefix=ABC"),
              "action=list&user1=client&pwd1=****&prefix=ABC");
    EXPECT_EQ(mask.OutgoingData("pwd1=secret"), "pwd1=****");
    EXPECT_EQ(mask.OutgoingData("xpwd1=kept&pwd10=kept"), "xpwd1=kept&pwd10=kept");
}

// ---- The log file ----

class LoggerTest : public ::testing::Test {
protected:
    AnsiString LogFile() const { return Dir.Path() + "Log/ABC.LOG"; }
    // The records of the file without their date and time.
    std::vector<std::string> Records() const
    {
        TStringList lines;
        lines.LoadFromFile(LogFile());
        std::vector<std::string> records;
        const std::regex stamp("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d ");
        for (const AnsiString& line : lines.Items()) {
            EXPECT_TRUE(std::regex_search(line, stamp)) << line;
            records.push_back(line.substr(20));
        }
        return records;
    }

    TTempDir Dir;
    TExchangeProfile Profile{Dir, {}};
};

TEST_F(LoggerTest, WritesOneRecordPerLineWhateverThePieces)
{
    {
        TLogger log;
        EXPECT_TRUE(DirectoryExists(Dir.Path() + "Log/"));
        const std::string text = "  Trying 127.0.0.1:25...\n";
        log.Record(CURLINFO_TEXT, text.data(), text.size());
        const std::string reply = "220 ready\r\n250-one\r\n250 two\r\n";
        log.Record(CURLINFO_HEADER_IN, reply.data(), reply.size());
        for (const std::string piece : {"PASS sec", "ret\r\nST", "AT\r\n"})
            log.Record(CURLINFO_HEADER_OUT, piece.data(), piece.size());
        const std::string data = "no line end";
        log.Record(CURLINFO_DATA_IN, data.data(), data.size());
        log.Record(CURLINFO_TEXT, text.data(), text.size());   // ends the unfinished line
        log.Record(CURLINFO_DATA_IN, data.data(), data.size());
    }   // the last unfinished line is written when the log closes
    struct stat info {};
    ASSERT_EQ(stat(ToSystemPath(LogFile()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);   // user names and dialogues: its user's only
    EXPECT_THAT(Records(), ElementsAre("*   Trying 127.0.0.1:25...", "< 220 ready", "< 250-one", "< 250 two",
                                       "> PASS ****", "> STAT", "< no line end", "*   Trying 127.0.0.1:25...",
                                       "< no line end"));
}

TEST_F(LoggerTest, ALogThatCannotBeOpenedEndsTheSessionBeforeItStarts)
{
    ForceDirectories(LogFile());   // a folder where the file should be
    EXPECT_THROW(TLogger(), EFOpenError);
    SetProtocolLogging(true);
    EXPECT_THROW(TCurlSession("smtp"), EFOpenError);
    SetProtocolLogging(false);
    TCurlSession quiet("smtp");   // switched off, the log is not opened
}

} // namespace
