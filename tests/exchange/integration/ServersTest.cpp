// The local test servers, driven by libcurl directly: what the SMTP server stores, what
// dovecot serves from it, what the bank's script stand-in keeps and answers, and what
// the proxy records.

#include "support/TestServers.h"

#include <curl/curl.h>

#include <memory>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A message with what a transport must not alter: a line that starts with a dot, a
// bare-looking "From " line, 8-bit bytes, and a long line.
const std::string Message =
    "From: client@example.test\r\n"
    "To: bank@example.test\r\n"
    "Subject: ZEM_TLB_MESSAGE ABC =?KOI8-R?B?YWJj?=\r\n"
    "\r\n"
    ".a line that starts with a dot\r\n"
    "From here on\r\n"
    "\xF3\xD0\xC9\xD3\xCF\xCB\r\n" +
    std::string(900, 'x') + "\r\n";

size_t CollectBytes(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

int CollectDialogue(CURL*, curl_infotype type, char* data, size_t size, void* target)
{
    if (type == CURLINFO_HEADER_IN)
        static_cast<std::string*>(target)->append(data, size);
    return 0;
}

struct TReadSource {
    const std::string* Bytes;
    size_t Position = 0;
};

size_t ReadUpload(char* buffer, size_t size, size_t count, void* source)
{
    auto* upload = static_cast<TReadSource*>(source);
    const size_t length = std::min(size * count, upload->Bytes->size() - upload->Position);
    upload->Bytes->copy(buffer, length, upload->Position);
    upload->Position += length;
    return length;
}

// One libcurl handle: no proxy from the environment, a bounded time, the answer and the
// server's reply lines collected.
class TCurl {
public:
    TCurl() : FHandle(curl_easy_init())
    {
        Set(CURLOPT_PROXY, "");
        Set(CURLOPT_TIMEOUT, 20L);
        Set(CURLOPT_WRITEFUNCTION, CollectBytes);
        Set(CURLOPT_WRITEDATA, &Body);
        Set(CURLOPT_DEBUGFUNCTION, CollectDialogue);
        Set(CURLOPT_DEBUGDATA, &Replies);
        Set(CURLOPT_VERBOSE, 1L);
    }
    ~TCurl() { curl_easy_cleanup(FHandle); }
    TCurl(const TCurl&) = delete;
    TCurl& operator=(const TCurl&) = delete;

    template <typename T>
    void Set(CURLoption option, T value)
    {
        ASSERT_EQ(curl_easy_setopt(FHandle, option, value), CURLE_OK);
    }
    CURLcode Perform()
    {
        Body.clear();
        Replies.clear();
        return curl_easy_perform(FHandle);
    }
    long Status()
    {
        long status = 0;
        curl_easy_getinfo(FHandle, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }
    CURL* Handle() { return FHandle; }

    std::string Body;
    std::string Replies;

private:
    CURL* FHandle;
};

CURLcode SendMail(int port, const std::string& user, const std::string& password,
                  const std::string& recipient, const std::string& bytes)
{
    TCurl curl;
    TReadSource upload{&bytes};
    curl_slist* recipients = curl_slist_append(nullptr, recipient.c_str());
    curl.Set(CURLOPT_URL, ("smtp://127.0.0.1:" + std::to_string(port)).c_str());
    if (!user.empty()) {
        curl.Set(CURLOPT_USERNAME, user.c_str());
        curl.Set(CURLOPT_PASSWORD, password.c_str());
    }
    curl.Set(CURLOPT_MAIL_FROM, "<client@example.test>");
    curl.Set(CURLOPT_MAIL_RCPT, recipients);
    curl.Set(CURLOPT_UPLOAD, 1L);
    curl.Set(CURLOPT_READFUNCTION, ReadUpload);
    curl.Set(CURLOPT_READDATA, &upload);
    const CURLcode result = curl.Perform();
    curl_slist_free_all(recipients);
    return result;
}

void LogIn(TCurl& curl, const std::string& url, const TMailServer& mail)
{
    curl.Set(CURLOPT_URL, url.c_str());
    curl.Set(CURLOPT_USERNAME, mail.User().c_str());
    curl.Set(CURLOPT_PASSWORD, mail.Password().c_str());
}

std::string UrlEncode(CURL* handle, const std::string& text)
{
    char* encoded = curl_easy_escape(handle, text.data(), static_cast<int>(text.size()));
    std::string result = encoded;
    curl_free(encoded);
    return result;
}

// POSTs url-encoded fields to the bank's script; returns the HTTP status.
long PostForm(TCurl& curl, const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& [name, value] : fields)
        body += name + "=" + UrlEncode(curl.Handle(), value) + "&";
    curl.Set(CURLOPT_URL, url.c_str());
    curl.Set(CURLOPT_COPYPOSTFIELDS, body.c_str());
    EXPECT_EQ(curl.Perform(), CURLE_OK);
    return curl.Status();
}

// POSTs a "put" form: action, user1, pwd1 and the message as the part "file".
long PostPut(TCurl& curl, const std::string& url, const std::string& user, const std::string& password,
             const std::string& message)
{
    curl_mime* form = curl_mime_init(curl.Handle());
    auto addField = [&](const char* name, const std::string& value) {
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, name);
        curl_mime_data(part, value.data(), value.size());
        return part;
    };
    addField("action", "put");
    addField("user1", user);
    addField("pwd1", password);
    curl_mime_type(addField("file", message), "message/rfc822");
    curl.Set(CURLOPT_URL, url.c_str());
    curl.Set(CURLOPT_MIMEPOST, form);
    const CURLcode result = curl.Perform();
    curl_mime_free(form);
    EXPECT_EQ(result, CURLE_OK);
    return curl.Status();
}

// ---- Mail ----

TEST(MailServerTest, SmtpStoresTheMessageByteExactWithItsEnvelope)
{
    TMailServer mail("client", "secret");
    mail.RefuseRecipient("nobody@example.test");
    const int port = mail.StartSmtp();

    ASSERT_EQ(SendMail(port, "client", "secret", "<bank@example.test>", Message), CURLE_OK);
    ASSERT_EQ(SendMail(port, "", "", "<bank@example.test>", "Subject: second\r\n\r\nno login\r\n"), CURLE_OK);
    EXPECT_EQ(SendMail(port, "client", "wrong", "<bank@example.test>", Message), CURLE_LOGIN_DENIED);
    EXPECT_EQ(SendMail(port, "", "", "<nobody@example.test>", Message), CURLE_SEND_ERROR);

    const std::vector<TMailFile> messages = mail.Messages();
    ASSERT_EQ(messages.size(), 2u) << mail.Logs();
    EXPECT_EQ(messages[0].Bytes, Message);
    EXPECT_FALSE(messages[0].InCur);
    EXPECT_EQ(messages[0].Envelope.MailFrom, "client@example.test");
    EXPECT_THAT(messages[0].Envelope.Recipients, ElementsAre("bank@example.test"));
    EXPECT_EQ(messages[0].Envelope.Login, "client");
    EXPECT_EQ(messages[1].Bytes, "Subject: second\r\n\r\nno login\r\n");
    EXPECT_EQ(messages[1].Envelope.Login, "");
}

TEST(MailServerTest, Pop3ServesAndDeletesWhatSmtpStored)
{
    TMailServer mail;
    const TMailPorts ports = mail.Start();
    ASSERT_EQ(SendMail(ports.Smtp, "", "", "<bank@example.test>", Message), CURLE_OK);
    const std::string pop3 = "pop3://127.0.0.1:" + std::to_string(ports.Pop3) + "/";

    auto session = std::make_unique<TCurl>();
    TCurl& curl = *session;
    LogIn(curl, pop3, mail);
    curl.Set(CURLOPT_CUSTOMREQUEST, "STAT");
    curl.Set(CURLOPT_NOBODY, 1L);
    ASSERT_EQ(curl.Perform(), CURLE_OK) << mail.Logs();
    EXPECT_THAT(curl.Replies, HasSubstr("+OK 1 " + std::to_string(Message.size())));

    curl.Set(CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    curl.Set(CURLOPT_NOBODY, 0L);
    curl.Set(CURLOPT_URL, (pop3 + "1").c_str());
    ASSERT_EQ(curl.Perform(), CURLE_OK);
    EXPECT_EQ(curl.Body, Message);

    curl.Set(CURLOPT_CUSTOMREQUEST, "DELE");
    curl.Set(CURLOPT_NOBODY, 1L);
    ASSERT_EQ(curl.Perform(), CURLE_OK);
    EXPECT_EQ(mail.Messages().size(), 1u);   // removed only by QUIT,
    session.reset();                          // which the handle sends when it ends
    EXPECT_TRUE(mail.Messages().empty());
}

TEST(MailServerTest, ImapSearchesFetchesAndExpungesAMessagePutByTheTest)
{
    TMailServer mail;
    const TMailPorts ports = mail.StartDovecot();
    mail.PutMessage("From: other@example.test\r\nSubject: other\r\n\r\nnot the bank's\r\n");
    mail.PutMessage(Message);
    const std::string inbox = "imap://127.0.0.1:" + std::to_string(ports.Imap) + "/INBOX";

    TCurl curl;
    LogIn(curl, inbox, mail);
    curl.Set(CURLOPT_CUSTOMREQUEST, "UID SEARCH FROM \"client@example.test\"");
    ASSERT_EQ(curl.Perform(), CURLE_OK) << mail.Logs();
    EXPECT_THAT(curl.Body, HasSubstr("* SEARCH 2\r\n"));

    curl.Set(CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    curl.Set(CURLOPT_URL, (inbox + "/;UID=2").c_str());
    ASSERT_EQ(curl.Perform(), CURLE_OK);
    EXPECT_EQ(curl.Body, Message);

    curl.Set(CURLOPT_URL, inbox.c_str());
    curl.Set(CURLOPT_CUSTOMREQUEST, "UID STORE 2 +FLAGS (\\Deleted)");
    ASSERT_EQ(curl.Perform(), CURLE_OK);
    std::vector<TMailFile> messages = mail.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[1].Flags, HasSubstr("T"));   // marked, still there

    curl.Set(CURLOPT_CUSTOMREQUEST, "EXPUNGE");
    ASSERT_EQ(curl.Perform(), CURLE_OK);
    messages = mail.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0].Bytes, HasSubstr("not the bank's"));
}

TEST(MailServerTest, DovecotRefusesAWrongPassword)
{
    TMailServer mail("client", "secret");
    const TMailPorts ports = mail.StartDovecot();
    TCurl curl;
    curl.Set(CURLOPT_URL, ("pop3://127.0.0.1:" + std::to_string(ports.Pop3) + "/").c_str());
    curl.Set(CURLOPT_USERNAME, "client");
    curl.Set(CURLOPT_PASSWORD, "wrong");
    EXPECT_EQ(curl.Perform(), CURLE_LOGIN_DENIED);
}

// ---- The bank's web server ----

class BankServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Bank.AddUser("client", "p&ss=1");
        Bank.Start();
    }
    std::vector<std::pair<std::string, std::string>> Fields(const std::string& action,
                                                            const std::vector<std::pair<std::string, std::string>>& more = {})
    {
        std::vector<std::pair<std::string, std::string>> fields{{"user1", "client"}, {"pwd1", "p&ss=1"}, {"action", action}};
        fields.insert(fields.end(), more.begin(), more.end());
        return fields;
    }

    TBankHttpServer Bank;
};

TEST_F(BankServerTest, PutKeepsTheFourFieldsAndTheFilePart)
{
    TCurl curl;
    ASSERT_EQ(PostPut(curl, Bank.Url(), "client", "p&ss=1", Message), 200) << Bank.Logs();
    EXPECT_EQ(curl.Body, "OK\n");

    const std::vector<TUpload> uploads = Bank.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    std::vector<std::string> names;
    for (const TFormPart& part : uploads[0].Parts)
        names.push_back(part.Name);
    EXPECT_THAT(names, ElementsAre("action", "user1", "pwd1", "file"));
    EXPECT_EQ(uploads[0].Field("action"), "put");
    EXPECT_EQ(uploads[0].Field("user1"), "client");
    EXPECT_EQ(uploads[0].Field("pwd1"), "p&ss=1");
    EXPECT_EQ(uploads[0].Field("file"), Message);
    EXPECT_EQ(uploads[0].Part("file")->Header("Content-Type"), "message/rfc822");
    EXPECT_EQ(uploads[0].Part("action")->Header("Content-Type"), "");

    EXPECT_EQ(PostPut(curl, Bank.Url(), "client", "wrong", Message), 403);
    EXPECT_EQ(Bank.Uploads().size(), 1u);
}

TEST_F(BankServerTest, ListGetAndDeleteServeTheUsersMessagesOfOnePrefix)
{
    const std::string first = Bank.AddMessage("client", "ABC", "Subject: one\r\n\r\n1\r\n");
    const std::string second = Bank.AddMessage("client", "ABC", Message);
    Bank.AddMessage("client", "XYZ", "Subject: other prefix\r\n\r\n3\r\n");
    Bank.AddMessage("someone", "ABC", "Subject: other user\r\n\r\n4\r\n");

    TCurl curl;
    ASSERT_EQ(PostForm(curl, Bank.Url(), Fields("list", {{"prefix", "ABC"}})), 200) << Bank.Logs();
    EXPECT_EQ(curl.Body, "<HTML><BODY>" + first + "<BR>" + second + "<BR></BODY></HTML>");

    ASSERT_EQ(PostForm(curl, Bank.Url(), Fields("get", {{"prefix", "ABC"}, {"uid", second}})), 200);
    EXPECT_EQ(curl.Body, Message);

    ASSERT_EQ(PostForm(curl, Bank.Url(), Fields("del", {{"uid", first}})), 200);
    EXPECT_THAT(Bank.MessageIds("client", "ABC"), ElementsAre(second));
    EXPECT_EQ(Bank.MessageIds("client", "XYZ").size(), 1u);

    EXPECT_EQ(PostForm(curl, Bank.Url(), Fields("get", {{"prefix", "ABC"}, {"uid", first}})), 404);
    EXPECT_EQ(PostForm(curl, Bank.Url(), Fields("get", {{"prefix", "ABC"}, {"uid", "../1"}})), 404);
    EXPECT_EQ(PostForm(curl, Bank.Url(), {{"user1", "client"}, {"pwd1", "p&ss"}, {"action", "list"}}), 403);

    const std::vector<TBankRequest> requests = Bank.Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[2].Field("action"), "del");
    EXPECT_EQ(requests[2].Field("uid"), first);
    EXPECT_FALSE(requests[2].Has("prefix"));
    EXPECT_EQ(requests[0].Field("pwd1"), "p&ss=1");
    EXPECT_EQ(requests[5].Status, 403);
}

TEST_F(BankServerTest, AnswersTheStatusTheTestAsksFor)
{
    Bank.AddMessage("client", "ABC", Message, "77");
    Bank.FailWith("500", "get");
    TCurl curl;
    EXPECT_EQ(PostForm(curl, Bank.Url(), Fields("list", {{"prefix", "ABC"}})), 200);
    EXPECT_EQ(PostForm(curl, Bank.Url(), Fields("get", {{"prefix", "ABC"}, {"uid", "77"}})), 500);

    Bank.FailWith("503 Service Unavailable");
    EXPECT_EQ(PostForm(curl, Bank.Url(), Fields("list", {{"prefix", "ABC"}})), 503);

    Bank.ClearFailures();
    EXPECT_EQ(PostForm(curl, Bank.Url(), Fields("get", {{"prefix", "ABC"}, {"uid", "77"}})), 200);
    EXPECT_EQ(curl.Body, Message);
}

// ---- The proxy ----

TEST(ProxyServerTest, RecordsTheRequestAndForwardsIt)
{
    TBankHttpServer bank;
    bank.AddUser("client", "secret");
    bank.Start();
    TProxyServer proxy;
    const std::string authorization = "Basic cHJveHl1c2VyOnByb3h5IHBhc3M=";   // proxyuser:proxy pass
    const int port = proxy.Start(authorization);

    TCurl curl;
    curl.Set(CURLOPT_PROXY, ("http://127.0.0.1:" + std::to_string(port)).c_str());
    curl.Set(CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl.Set(CURLOPT_PROXYUSERNAME, "proxyuser");
    curl.Set(CURLOPT_PROXYPASSWORD, "proxy pass");
    ASSERT_EQ(PostPut(curl, bank.Url(), "client", "secret", Message), 200) << proxy.Logs() << bank.Logs();
    ASSERT_EQ(bank.Uploads().size(), 1u);
    EXPECT_EQ(bank.Uploads()[0].Field("file"), Message);

    curl.Set(CURLOPT_PROXYPASSWORD, "wrong");
    EXPECT_EQ(PostPut(curl, bank.Url(), "client", "secret", Message), 407);
    EXPECT_EQ(bank.Uploads().size(), 1u);

    const std::vector<TProxyRequest> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].RequestLine, "POST " + bank.Url() + " HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), authorization);
    EXPECT_THAT(requests[0].Header("Content-Type"), HasSubstr("multipart/form-data; boundary="));
    EXPECT_NE(requests[1].Header("Proxy-Authorization"), authorization);
}

// ---- Start and stop ----

TEST(ServerProcessesTest, StopLeavesNoProcessAndFreesThePorts)
{
    TMailPorts ports;
    int bankPort = 0;
    {
        TMailServer mail;
        ports = mail.Start();
        TBankHttpServer bank;
        bank.AddUser("client", "secret");
        bankPort = bank.Start();
        // Sessions make dovecot start its login, auth and mail processes, lighttpd a CGI.
        TCurl pop3;
        LogIn(pop3, "pop3://127.0.0.1:" + std::to_string(ports.Pop3) + "/", mail);
        ASSERT_EQ(pop3.Perform(), CURLE_OK);
        TCurl http;
        EXPECT_EQ(PostForm(http, bank.Url(), {{"user1", "client"}, {"pwd1", "secret"}, {"action", "list"}}), 200);
        EXPECT_GT(LeftoverServerProcesses(), 3);
        mail.Stop();
        bank.Stop();
        EXPECT_EQ(LeftoverServerProcesses(), 0);
    }
    for (int port : {ports.Smtp, ports.Pop3, ports.Imap, bankPort}) {
        TCurl curl;
        curl.Set(CURLOPT_URL, ("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
        curl.Set(CURLOPT_CONNECTTIMEOUT, 2L);
        EXPECT_EQ(curl.Perform(), CURLE_COULDNT_CONNECT) << port;
    }
}

} // namespace
