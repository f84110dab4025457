// Publishing to real servers on this computer: OpenSSH's sshd for SFTP and vsftpd for FTPS, each started on a free
// loopback port with throwaway keys or a throwaway certificate and a folder of its own, driven through the built
// program as a user would run it.
#include "comments/moderation.h"
#include "platform/code_page.h"
#include "publish/manifest.h"
#include "publish/netrc.h"
#include "support/support.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>
#include <unistd.h>

namespace clipnest::testing {
namespace {

namespace fs = std::filesystem;
constexpr auto npos = std::string::npos;

struct Result {
    int status = -1;
    std::string out;
};

// Runs the program on `channel` with `home` as the home folder and no SSH agent; the output and standard error in one.
Result clipnest(const fs::path& channel, const fs::path& home, const std::string& args) {
    Result r;
    r.out = shell("cd " + quoted(channel) + " && env -u SSH_AUTH_SOCK HOME=" + quoted(home) +
                      " CLIPNEST_SSH=" + quoted(sshOf(home)) + " " CLIPNEST_PROGRAM " " + args,
                  &r.status);
    return r;
}

// The awkward comment files of tests/data/comments read as the page shows them (CommentBoxTest
// testTheAwkwardCommentFilesReadAsListed): each comment as its date, a tab and its text, CR and LF written \r and \n.
TEST(Comments, TheAwkwardFilesReadAsThePageReadsThem) {
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(CLIPNEST_TESTS_DIR) / "data" / "comments")) {
        if (e.path().extension() != ".txt") {
            continue;
        }
        ++files;
        std::string listed;
        for (const publish::StoredComment& comment : publish::parseComments(readFile(e.path()))) {
            listed += comment.date + "\t";
            for (const char c : comment.text) {
                listed += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
            }
            listed += "\n";
        }
        EXPECT_EQ(listed, readFile(fs::path(e.path()).replace_extension(".listed"))) << e.path().filename();
    }
    EXPECT_GE(files, 5);
}

// The channel folder, a home folder with the user's keys, and the folder the server stores into.
class Publish : public ::testing::Test {
protected:
    void SetUp() override {
        NEEDS(SshServer::available(), "root and openssh-server for an SFTP server");
        server_ = std::make_unique<SshServer>();
        h_ = std::make_unique<Harness>();
        h_->entry("a.mp4", "A");
        h_->entry("b.mp4", "B");
        h_->put("a.mp4", "the video a");
        h_->put("a_comments.txt", "comments on this computer");
    }
    // `sftp` is the server's SFTP subsystem and its options.
    void startSftp(const std::string& sftp = "internal-sftp") { ASSERT_TRUE(server_->start(sftp)) << server_->log(); }
    std::string to() const { return server_->address(); }

    Result clipnest(const std::string& args) { return testing::clipnest(h_->dir(), home(), args); }
    std::string onServer(const std::string& name) const { return readFile(remote() / name); }
    std::vector<std::string> serverNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(remote())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path home() const { return server_->home(); }
    fs::path keys() const { return server_->dir(); }
    fs::path remote() const { return server_->folder(); }
    Harness& h() { return *h_; }
    SshServer& server() { return *server_; }

private:
    std::unique_ptr<SshServer> server_;
    std::unique_ptr<Harness> h_;
};

TEST_F(Publish, FirstPublishUploadsTheChannelAndLaterOnesOnlyWhatChanged) {
    h().put("styles3.css", "body {}");
    fs::create_directories(h().dir() / ".clipnest");
    // Nothing outside the folder goes up: not through a link, not by a name that leads out.
    writeFile(keys() / "secret.txt", "outside the channel");
    fs::create_symlink(keys() / "secret.txt", h().dir() / "leak.txt");
    h().put(".clipnest/publish.conf", "extra = styles3.css gone.css a_comments.txt leak.txt ../secret.txt\n");
    h().put("a.jpg", "poster of a"); // an entry's poster and captions go up with it
    h().put("a.en.vtt", "WEBVTT\n");
    Result r = clipnest("publish --dry-run --to " + to());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("a.mp4\t11 bytes\n"), npos) << r.out;
    EXPECT_NE(r.out.find("a.jpg\t11 bytes\n"), npos) << r.out;
    EXPECT_NE(r.out.find("a.en.vtt\t7 bytes\n"), npos) << r.out;
    EXPECT_NE(r.out.find("8 files"), npos) << r.out;
    EXPECT_NE(r.out.find("note: gone.css is listed in .clipnest/publish.conf but not in the folder"), npos);
    EXPECT_NE(r.out.find("note: a_comments.txt is not published: comment files are the visitors'"), npos);
    EXPECT_NE(r.out.find("note: leak.txt is not published: it is a symbolic link"), npos) << r.out;
    EXPECT_NE(r.out.find("note: ../secret.txt is not published: only files right in the channel folder"), npos);
    EXPECT_NE(r.out.find("note: b.mp4 is linked by the homepage but is not in the folder and was never published"),
              npos)
        << r.out;
    EXPECT_NE(r.out.find(" KB, would be uploaded to"), npos) << "kilobytes, not 0.0 MB: " << r.out;
    EXPECT_TRUE(serverNames().empty()) << "a dry run uploads nothing";

    // A rename of a file the channel still names is not done there: the rename page goes up for the host instead.
    h().rename("a.mp4", "c.mp4", true);
    r = clipnest("publish --to " + to());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("were not done on the server: a.mp4 is still one of the channel's files"), npos) << r.out;
    EXPECT_EQ(serverNames(), (Names{".htaccess", "a.en.vtt", "a.jpg", "a.mp4", "a.php", "b.php", "change_file_name.php",
                                    "homepage.html", "styles3.css"}))
        << "no comment file, no part left";
    for (const std::string name :
         {".htaccess", "a.jpg", "a.mp4", "a.php", "b.php", "change_file_name.php", "homepage.html", "styles3.css"}) {
        EXPECT_EQ(onServer(name), h().file(name)) << name;
    }
    EXPECT_NE(readFile(h().dir() / ".clipnest/publish.conf").find("to = " + to()), npos) << "the address is kept";

    // The server's own files stay: its comments, and what Clipnest did not write.
    writeFile(remote() / "a_comments.txt", "a visitor's comment");
    writeFile(remote() / "old.php", "the host's own page");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Nothing changed since the last publish"), npos) << r.out;
    h().entry("b.mp4", "", "A new story of b");
    h().put("a.mp4", h().file("a.mp4")); // touched, same bytes
    r = clipnest("publish --dry-run");
    EXPECT_GT(h().file("b.php").size(), 1000u);
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nb\\.php\t[0-9]+\\.[0-9] KB\n1 file, [0-9]+\\.[0-9] KB, would be "
                                                    "uploaded to ")))
        << r.out;
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("b.php"), h().file("b.php"));
    EXPECT_EQ(onServer("a_comments.txt"), "a visitor's comment");
    EXPECT_EQ(onServer("old.php"), "the host's own page");

    // A video renamed everywhere is renamed there by the publish, with its comments, and goes up once only; its old
    // page sends visitors on, and the rename page left there earlier goes.
    h().rename("a.mp4", "d.mp4");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Renamed a.mp4 to d.mp4 on the server."), npos) << r.out;
    for (const std::string name : {"d.mp4", "d.php", "homepage.html"}) {
        EXPECT_EQ(onServer(name), h().file(name)) << name;
    }
    EXPECT_EQ(onServer("d_comments.txt"), "a visitor's comment");
    for (const std::string name : {"a.mp4", "a_comments.txt", "change_file_name.php"}) {
        EXPECT_FALSE(fs::exists(remote() / name)) << name;
    }
    EXPECT_TRUE(contains(onServer("a.php"), "d.php")) << "the old page sends visitors to the new one";
    r = clipnest("publish --dry-run");
    EXPECT_NE(r.out.find("Nothing changed since the last publish"), npos) << r.out;

    // A name beyond ASCII is renamed there under its name on disk: UTF-8.
    h().rename("d.mp4", "th\xC3\xA9.mp4");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string name : {"th\xC3\xA9.mp4", "th\xC3\xA9.php", "homepage.html"}) {
        EXPECT_EQ(onServer(name), h().file(name)) << name;
    }
    EXPECT_EQ(onServer("th\xC3\xA9_comments.txt"), "a visitor's comment");
    EXPECT_TRUE(contains(onServer("homepage.html"), "<a href=\"th&#233;.php\">"));
}

// Renames made between publishes are done together by the next publish: a name renamed on (a to c, then c to e)
// arrives at its last name, the old page sends visitors there, and a later publish does only the new ones.
TEST_F(Publish, RenamesMadeBetweenPublishesAreDoneTogether) {
    h().put("b.mp4", "the video b");
    ASSERT_EQ(clipnest("publish --to " + to()).status, 0);
    writeFile(remote() / "a_comments.txt", "a visitor's comment");
    h().rename("a.mp4", "c.mp4");
    h().rename("b.mp4", "d.mp4");
    h().rename("c.mp4", "e.mp4");
    Result r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    const auto absent = [&](const Names& names) {
        for (const std::string& name : names) {
            EXPECT_FALSE(fs::exists(remote() / name)) << name;
        }
    };
    for (const std::string name : {"d.mp4", "d.php", "e.mp4", "e.php", "homepage.html"}) {
        EXPECT_EQ(onServer(name), h().file(name)) << name;
    }
    EXPECT_EQ(onServer("e_comments.txt"), "a visitor's comment");
    EXPECT_TRUE(contains(onServer("a.php"), "e.php")) << onServer("a.php");
    absent({"a.mp4", "b.mp4", "c.mp4", "c.php", "a_comments.txt", "c_comments.txt", "change_file_name.php"});

    h().rename("d.mp4", "f.mp4");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("f.mp4"), "the video b");
    EXPECT_EQ(onServer("e.mp4"), "the video a");
    EXPECT_EQ(onServer("e_comments.txt"), "a visitor's comment");
    absent({"d.mp4", "change_file_name.php"});
}

// The host moderates from the desktop: every video's comments fetched from the server and listed, one hidden, a
// thread closed, and the decisions published; the comment files themselves are never written nor uploaded.
TEST_F(Publish, CommentsAreFetchedListedHiddenAndClosedFromTheDesktop) {
    h().entry("c.mp4", "C");
    Result r = clipnest("publish --to " + to());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string first = "Nice\r\nvideo\t!\n2026-12-01 08:00:00\r\n\n",
                      spam = "Buy now\n2026-12-02 09:00:00\r\n\n";
    writeFile(remote() / "a_comments.txt", first + spam);
    // What a visitor writes cannot steer the host's terminal: ESC, BEL and the C1 controls are printed escaped.
    writeFile(remote() / "c_comments.txt",
              "Thanks\x1b[2K\x1b]0;pwned\x07\xc2\x9b\r\n2026-12-03 10:00:00\r\n2026-12-03\n");
    r = clipnest("comments");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string listed =
        "a.mp4\t1\t2026-12-01 08:00:00\tAnonymous\t[new] Nice\\nvideo\\t!\n"
        "a.mp4\t2\t2026-12-02 09:00:00\tAnonymous\t[new] Buy now\n"
        "c.mp4\t1\t2026-12-03 10:00:00\tAnonymous\t[new] Thanks\\x1B[2K\\x1B]0;pwned\\x07\\u009B\n"
        "3 new comments\n  a.mp4: 2 new\n  c.mp4: 1 new\n";
    EXPECT_EQ(r.out, listed) << "b.mp4 has no comments file, and that is no error";
    EXPECT_EQ(readFile(h().dir() / ".clipnest/comments/a_comments.txt"), first + spam);
    EXPECT_EQ(h().file("a_comments.txt"), "comments on this computer") << "the channel's own files stay as they are";
    EXPECT_FALSE(h().has("c_comments.txt"));

    r = clipnest("hide a.mp4 2");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(clipnest("close c.mp4").status, 0);
    EXPECT_EQ(clipnest("comments --offline").out,
              "a.mp4\t1\t2026-12-01 08:00:00\tAnonymous\t[new] Nice\\nvideo\\t!\n"
              "a.mp4\t2\t2026-12-02 09:00:00\tAnonymous\t[new] [hidden] Buy now\n"
              "c.mp4\t1\t2026-12-03 10:00:00\tAnonymous\t[new] Thanks\\x1B[2K\\x1B]0;pwned\\x07\\u009B\n");
    EXPECT_EQ(h().file("comment_moderation.txt"), "hide " + publish::sha256Hex(spam) + "\nclose c_comments.txt\n");
    // A later post does not shift what is hidden.
    writeFile(remote() / "a_comments.txt", "Early\n2026-11-30 07:00:00\r\n\n" + first + spam);
    r = clipnest("comments");
    EXPECT_NE(r.out.find("a.mp4\t3\t2026-12-02 09:00:00\tAnonymous\t[hidden] Buy now\n"), npos) << r.out;
    EXPECT_NE(r.out.find("a.mp4\t1\t2026-11-30 07:00:00\tAnonymous\t[new] Early\n"), npos) << r.out;

    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("comment_moderation.txt"), h().file("comment_moderation.txt"));
    EXPECT_EQ(onServer("a_comments.txt"), "Early\n2026-11-30 07:00:00\r\n\n" + first + spam) << "the visitors' file";

    EXPECT_EQ(clipnest("unhide a.mp4 3").status, 0);
    EXPECT_EQ(clipnest("open c.mp4").status, 0);
    EXPECT_FALSE(h().has("comment_moderation.txt")) << "no decisions, no file";
    r = clipnest("hide a.mp4 9");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("a.mp4 has no comment 9 among those last fetched"), npos) << r.out;
    EXPECT_EQ(clipnest("close z.mp4").status, 1);
    EXPECT_EQ(clipnest("hide a.mp4 0").status, 2);

    // A closed thread renamed everywhere stays closed, on the server too once published.
    EXPECT_EQ(clipnest("close b.mp4").status, 0);
    h().rename("b.mp4", "g.mp4");
    EXPECT_EQ(h().file("comment_moderation.txt"), "close g_comments.txt\n");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("comment_moderation.txt"), "close g_comments.txt\n");

    // A changed setting reaches the server with the next publish, beside the host's own decisions.
    const std::string settings = h().file(".clipnest/publish.conf");
    h().put(".clipnest/publish.conf",
            settings + "comments = held\nnotify = host@example.net\nsite = https://example.net/g/\n");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("comment_moderation.txt"), "close g_comments.txt\nhold *\nnotify host@example.net\n"
                                                  "notify_per_day 20\nsite https://example.net/g/\n");
    h().put(".clipnest/publish.conf", settings + "notify_per_day = 5\n");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("comment_moderation.txt"), "close g_comments.txt\n") << "no address to mail, no count";
}

// A publish stopped part way, by Ctrl+C, by kill -9 or by the server going away, leaves the old video whole and the
// old homepage, records nothing that is not on the server, and the next publish finishes. Two publishes started
// together: one runs, the other does nothing.
TEST_F(Publish, AnInterruptedPublishRecordsOnlyWhatArrivedAndTheNextFinishes) {
    ASSERT_EQ(clipnest("publish --to " + to()).status, 0);
    const std::string oldHomepage = onServer("homepage.html");
    std::string video(200'000'000, 'v');
    h().put("a.mp4", video);
    h().entry("b.mp4", "B, changed");
    const fs::path part = remote() / ".a.mp4.clipnest-part";
    // Hashing the video first takes a while in a build with the sanitizers.
    const auto whenUnderWay = [&] {
        for (int i = 0; i < 30000; ++i) {
            std::error_code ec;
            if (const auto size = fs::file_size(part, ec); !ec && size > 10'000'000) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    const auto recordedIsOnServer = [&] {
        publish::Manifest manifest = publish::Manifest::load(h().dir());
        for (const auto& [name, published] : manifest.of(to()).files) {
            // The server's rules are recorded as the block Clipnest merged into them.
            EXPECT_TRUE(name == ".htaccess" || publish::sha256Hex(onServer(name)) == published.sha256)
                << name << " is recorded as it is not there";
        }
        EXPECT_EQ(onServer("a.mp4"), "the video a") << "the old video stands whole";
        EXPECT_EQ(onServer("homepage.html"), oldHomepage) << "no homepage linking to what is missing";
    };
    const TempDir logs;
    const auto start = [&](const std::string& log) {
        return std::make_unique<Process>(Names{"env", "-u", "SSH_AUTH_SOCK", "HOME=" + home().string(),
                                               "CLIPNEST_SSH=" + sshOf(home()).string(), CLIPNEST_PROGRAM, "-C",
                                               h().dir().string(), "publish"},
                                         logs.path() / log);
    };

    std::unique_ptr<Process> first = start("interrupted");
    ASSERT_TRUE(whenUnderWay());
    Result second = clipnest("publish");
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.out.find("publish: another publish of this channel is running; this one did nothing"), npos)
        << second.out;
    EXPECT_EQ(first->stop(SIGINT), 1);
    EXPECT_NE(readFile(logs.path() / "interrupted").find("publish: stopped; the next publish uploads the rest"), npos)
        << readFile(logs.path() / "interrupted");
    recordedIsOnServer();

    std::unique_ptr<Process> killed = start("killed");
    ASSERT_TRUE(whenUnderWay());
    killed->stop(SIGKILL);
    recordedIsOnServer();

    fs::remove(part); // what the killed publish left, which the next one overwrites
    std::thread stopper([&] {
        if (whenUnderWay()) {
            server().killSessions();
            server().stop();
        }
    });
    Result r = clipnest("publish");
    stopper.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("publish: the connection to " + to() + " was lost"), npos) << r.out;
    EXPECT_NE(r.out.find("a.mp4, a.php, b.php and homepage.html were not uploaded; the next publish uploads them"),
              npos)
        << r.out;
    recordedIsOnServer();

    startSftp();
    r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fs::file_size(remote() / "a.mp4"), video.size());
    EXPECT_EQ(onServer("homepage.html"), h().file("homepage.html"));
    EXPECT_EQ(serverNames(), (Names{".htaccess", "a.mp4", "a.php", "b.php", "homepage.html"}));
    EXPECT_NE(clipnest("publish").out.find("Nothing changed since the last publish"), npos);
}

TEST_F(Publish, WrongHostKeyRefusedLoginAndBadAddressesAreSaid) {
    int rc = 0;
    shell("ssh-keygen -q -t ed25519 -N '' -f " + (keys() / "other").string(), &rc);
    ASSERT_EQ(rc, 0);
    const std::string knownHosts = readFile(home() / ".ssh/known_hosts");
    const std::string key = readFile(home() / ".ssh/id_ed25519");
    const std::string port = to().substr(to().find(":", 7) + 1, to().find('/', 8) - to().find(":", 7) - 1);
    const std::string otherHostKey = "[127.0.0.1]:" + port + " " + readFile(keys() / "other.pub");
    struct Case {
        std::string knownHosts, key, to, said;
    };
    const Case cases[] = {
        {otherHostKey, key, to(), "the server's host key is not the one known for 127.0.0.1"},
        {"", key, to(), "the server's host key is not the one known for 127.0.0.1"},
        {knownHosts, readFile(keys() / "other"), to(), "the server refused the login"},
        {knownHosts, key, to() + "missing/", "public_html/missing on 127.0.0.1 is not there"},
        {knownHosts, key, "ftp://127.0.0.1/x/", "plain ftp:// sends your password unencrypted"},
        {knownHosts, key, "http://127.0.0.1/x/", "the address must start with sftp://"},
        {knownHosts, key, "sftp://u:secret@127.0.0.1/x/", "Clipnest never keeps one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        writeFile(home() / ".ssh/known_hosts", c.knownHosts);
        writeFile(home() / ".ssh/id_ed25519", c.key);
        Result r = clipnest("publish --to " + c.to);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(c.said), npos) << r.out;
        EXPECT_EQ(r.out.find(c.said), r.out.rfind(c.said)) << "said once: " << r.out;
        EXPECT_EQ(r.out.find("was not uploaded"), npos) << "no file is tried: " << r.out;
        EXPECT_TRUE(serverNames().empty());
        EXPECT_FALSE(fs::exists(h().dir() / ".clipnest/publish.conf")) << "an address that failed is not kept";
        // The connection test finds the same, in its one line.
        r = clipnest("connection test --to " + c.to);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(c.said), npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_TRUE(serverNames().empty()) << "the test leaves nothing behind";
    }

    // The settings file's own key and known hosts are the ones used, not those in ~/.ssh (which are wrong now).
    writeFile(keys() / "known_hosts", knownHosts);
    writeFile(keys() / "mine", key);
    writeFile(keys() / "mine.pub", readFile(home() / ".ssh/id_ed25519.pub"));
    fs::permissions(keys() / "mine", fs::perms::owner_read | fs::perms::owner_write);
    writeFile(home() / ".ssh/known_hosts", otherHostKey);
    writeFile(home() / ".ssh/id_ed25519", readFile(keys() / "other"));
    writeFile(h().dir() / ".clipnest/publish.conf", "to = " + to() + "\nkey = " + (keys() / "mine").string() +
                                                        "\nknown_hosts = " + (keys() / "known_hosts").string() + "\n");
    Result r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out,
              "note: b.mp4 is linked by the homepage but is not in the folder and was never published from "
              "it: its entry shows no video unless the server has it\nnote: clipnest check finds 2 problems (a.mp4, "
              "b.mp4): run it to see them and how to mend them\nUploaded 5 of 5 changed files to " +
                  to() + ".\n")
        << "quiet in a script, and no note on the keys";
    // `insecure = yes` allows plain FTP, and says what it costs.
    writeFile(h().dir() / ".clipnest/publish.conf", "to = ftp://127.0.0.1:1/x/\ninsecure = yes\n");
    r = clipnest("publish --dry-run");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("5 files"), npos) << "what went to one server says nothing of another: " << r.out;
    EXPECT_NE(r.out.find("note: plain FTP: the password and the files travel unencrypted"), npos) << r.out;
}

// Links planted in the server's folder: one at a part's name goes, one at a target is the host's until the user lets
// it go, and neither is ever written through.
TEST_F(Publish, NeverWritesThroughALinkOnTheServer) {
    writeFile(keys() / "outside.txt", "the host's other file");
    fs::create_symlink(keys() / "outside.txt", remote() / ".a.php.clipnest-part");
    fs::create_symlink(keys() / "outside.txt", remote() / "b.php");
    Result r = clipnest("publish --to " + to());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("b.php was not replaced"), npos) << r.out;
    EXPECT_TRUE(fs::is_symlink(remote() / "b.php"));
    r = clipnest("publish --replace b.php");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(keys() / "outside.txt"), "the host's other file");
    for (const std::string name : {"a.php", "b.php"}) {
        EXPECT_FALSE(fs::is_symlink(remote() / name)) << name;
        EXPECT_EQ(onServer(name), h().file(name)) << name;
    }
    EXPECT_FALSE(fs::exists(remote() / ".a.php.clipnest-part"));
}

// A login folder holding public_html, www and logs: an address's path is read inside it, as `scp host:path` reads
// it, and two slashes start it at the server's root. A folder that is not there is said with what the login folder
// holds, and an address that fails is not kept.
TEST_F(Publish, APathIsInsideTheLoginFolderAndAMissingOneShowsWhatIsThere) {
    const fs::path login = remote().parent_path();
    fs::create_directories(login / "www");
    fs::create_directories(login / "logs");
    writeFile(login / "notes.txt", "the host's own");
    server().stop();
    startSftp("internal-sftp -d " + login.string());
    const std::string port = std::to_string(server().port());
    const std::string inLogin = "sftp://root@127.0.0.1:" + port + "/public_html";

    Result r = clipnest("connection test --to " + inLogin);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Connected as root; public_html is empty; writable\n");
    EXPECT_TRUE(serverNames().empty()) << "the test file is gone";
    EXPECT_FALSE(fs::exists(h().dir() / ".clipnest/publish.conf")) << "a test keeps no address";

    r = clipnest("publish --to " + inLogin);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("homepage.html"), h().file("homepage.html"));
    EXPECT_NE(readFile(h().dir() / ".clipnest/publish.conf").find("to = " + inLogin + "\n"), npos);
    r = clipnest("connection test");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Connected as root; public_html holds homepage.html and 3 other files; writable\n");

    const std::string said = "the folder publc_html in the login folder of root on 127.0.0.1 is not there; the login "
                             "folder holds: logs, public_html, www, notes.txt";
    r = clipnest("publish --to sftp://root@127.0.0.1:" + port + "/publc_html");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("publish: " + said + "\n"), npos) << r.out;
    EXPECT_NE(readFile(h().dir() / ".clipnest/publish.conf").find("to = " + inLogin + "\n"), npos)
        << "the address that failed is not kept";
    r = clipnest("connection test --to sftp://root@127.0.0.1:" + port + "/publc_html");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "connection: " + said + "\n");

    // From the root; and the old spelling of the login folder.
    r = clipnest("connection test --to sftp://root@127.0.0.1:" + port + "/" + remote().string());
    EXPECT_EQ(r.status, 0) << r.out;
    r = clipnest("connection test --to sftp://root@127.0.0.1:" + port + "/~/public_html/");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(clipnest("publish --to sftp://root@127.0.0.1:" + port + "/~/public_html/").out.find("Nothing changed"),
              npos)
        << "one folder, one record";

    // An unreachable address is not kept either.
    r = clipnest("publish --to sftp://root@127.0.0.1:1/public_html");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(readFile(h().dir() / ".clipnest/publish.conf").find("to = sftp://root@127.0.0.1:" + port + "/~/"), npos)
        << r.out;
}

// A file the server refuses, its name beyond ASCII: the line names it in UTF-8, as the terminal shows it.
TEST_F(Publish, AFailureLineNamesTheFileInUtf8) {
    startSftp("internal-sftp -P posix-rename,rename");
    h().put("caf\xC3\xA9.mp4", "the video");
    h().entry("caf\xC3\xA9.mp4", "Coffee");
    const Result r = clipnest("publish --to " + to());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("caf\xC3\xA9.mp4 was not uploaded: "), npos) << r.out;
    EXPECT_TRUE(toCodePage(r.out)) << "well-formed UTF-8 throughout: " << r.out;
    EXPECT_EQ(r.out.find("\xC3\x83"), npos) << "nothing converted twice: " << r.out;
}

// A server that refuses OpenSSH's atomic rename: the old file steps aside for the moment of the rename, and is put
// back when the rename fails.
TEST_F(Publish, AServerWithoutTheAtomicRenameStillReplacesFiles) {
    ASSERT_EQ(clipnest("publish --to " + to()).status, 0);
    server().stop();
    startSftp("internal-sftp -P posix-rename");
    h().entry("a.mp4", "A, changed");
    Result r = clipnest("publish");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("a.php"), h().file("a.php"));
    EXPECT_EQ(onServer("homepage.html"), h().file("homepage.html"));
    EXPECT_EQ(serverNames(), (Names{".htaccess", "a.mp4", "a.php", "b.php", "homepage.html"}))
        << "nothing aside, no part";

    // A rename into place refused: the old page is back in its place, the part gone, and no homepage follows.
    server().stop();
    startSftp("internal-sftp -P posix-rename,rename");
    const std::string page = onServer("a.php");
    h().entry("a.mp4", "A, changed again");
    r = clipnest("publish");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("a.php was not uploaded: the server"), npos) << r.out;
    EXPECT_NE(r.out.find("homepage.html was held back: a.php did not arrive; the server keeps its old homepage.html"),
              npos)
        << r.out;
    EXPECT_EQ(onServer("a.php"), page);
    EXPECT_EQ(serverNames(), (Names{".htaccess", "a.mp4", "a.php", "b.php", "homepage.html"}));
}

// As the user's own sftp logs in: an RSA key (what ssh-keygen makes by default) against OpenSSH's default
// algorithms, and a Host alias of ~/.ssh/config with its HostName, Port, User and IdentityFile, reached directly and
// through a ProxyJump.
TEST_F(Publish, LogsInWithAnRsaKeyThroughAHostAliasAsSftpDoes) {
    int rc = 0;
    shell("ssh-keygen -q -t rsa -N '' -f " + (home() / ".ssh/id_rsa").string(), &rc);
    ASSERT_EQ(rc, 0);
    writeFile(keys() / "authorized_keys", readFile(home() / ".ssh/id_rsa.pub"));
    fs::remove(home() / ".ssh/id_ed25519");
    const std::string port = to().substr(to().find(':', 7) + 1, to().find('/', 8) - to().find(':', 7) - 1);
    sshOf(home());
    writeFile(home() / ".ssh/config",
              "Host garden\n  HostName 127.0.0.1\n  Port " + port + "\n  User root\n  IdentityFile " +
                  (home() / ".ssh/id_rsa").string() + "\n  UserKnownHostsFile " +
                  (home() / ".ssh/known_hosts").string() + "\nHost behind\n  HostName 127.0.0.1\n  Port " + port +
                  "\n  ProxyJump garden\n  User root\n  IdentityFile " + (home() / ".ssh/id_rsa").string() +
                  "\n  UserKnownHostsFile " + (home() / ".ssh/known_hosts").string() + "\n");
    Result r = clipnest("publish --to sftp://garden/" + remote().string() + "/");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("homepage.html"), h().file("homepage.html"));
    h().entry("a.mp4", "A, through the jump host");
    r = clipnest("publish --to sftp://behind/" + remote().string() + "/");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("homepage.html"), h().file("homepage.html"));

    // The key in the agent alone: the file is gone.
    const fs::path agent = keys() / "agent.sock";
    shell("ssh-agent -a " + quoted(agent) + " > /dev/null && SSH_AUTH_SOCK=" + quoted(agent) + " ssh-add -q " +
              quoted(home() / ".ssh/id_rsa") + " 2>/dev/null",
          &rc);
    ASSERT_EQ(rc, 0);
    fs::remove(home() / ".ssh/id_rsa");
    h().entry("a.mp4", "A, with the agent's key");
    r.out = shell("cd " + quoted(h().dir()) + " && SSH_AUTH_SOCK=" + quoted(agent) + " HOME=" + quoted(home()) +
                      " CLIPNEST_SSH=" + quoted(sshOf(home())) + " " CLIPNEST_PROGRAM " publish 2>&1",
                  &r.status);
    shell("SSH_AUTH_SOCK=" + quoted(agent) + " ssh-agent -k > /dev/null 2>&1; pkill -f " + quoted(agent.string()));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(onServer("homepage.html"), h().file("homepage.html"));
}

// FTPS through vsftpd: the login comes from ~/.netrc, the certificate is the server's own, named in the settings.
TEST(PublishFtps, UploadsWhatChangedOverTlsAndSaysWhatFails) {
    NEEDS(FtpsServer::available(), "root and vsftpd for an FTPS server");
    const FtpsServer server;
    const fs::path &channel = server.channel, &home = server.home;
    const int port = server.port;
    Harness h;
    h.entry("a.mp4", "A");
    h.put("a.mp4", "the video a");
    const auto publish = [&](const std::string& args) { return clipnest(h.dir(), home, "publish " + args); };
    const std::string to = server.address();

    Result r = publish("--to " + to);
    EXPECT_EQ(r.status, 1) << "the server's own certificate is not trusted unless named";
    EXPECT_NE(r.out.find("the server's certificate could not be verified"), npos) << r.out;
    EXPECT_EQ(r.out.find("the server's certificate"), r.out.rfind("the server's certificate")) << "once: " << r.out;
    EXPECT_EQ(r.out.find("was not uploaded"), npos) << r.out;
    writeFile(h.dir() / ".clipnest/publish.conf", "to = " + to + "\ncacert = " + server.cert().string() + "\n");
    writeFile(server.dir.path() / "outside.txt", "the host's other file");
    fs::create_symlink(server.dir.path() / "outside.txt", channel / ".a.php.clipnest-part");
    r = publish("");
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string name : {"a.mp4", "a.php", "homepage.html"}) {
        EXPECT_EQ(readFile(channel / name), h.file(name)) << name;
    }
    EXPECT_EQ(readFile(server.dir.path() / "outside.txt"), "the host's other file") << "not written through a link";
    h.entry("a.mp4", "A, better");
    writeFile(channel / "a_comments.txt", "a visitor's comment");
    r = publish("");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(channel / "homepage.html"), h.file("homepage.html")) << "replaced by the rename";
    EXPECT_EQ(readFile(channel / "a_comments.txt"), "a visitor's comment");
    EXPECT_FALSE(fs::exists(channel / ".homepage.html.clipnest-part"));
    writeFile(channel / "a_comments.txt", "Hi there\n2026-12-07 10:00:00\r\n\n");
    r = clipnest(h.dir(), home, "comments");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "a.mp4\t1\t2026-12-07 10:00:00\tAnonymous\t[new] Hi there\n1 new comment\n  a.mp4: 1 new\n")
        << "fetched over FTPS";

    // The path is inside the login folder over FTP as over SFTP; two slashes start at the root, here the same.
    const std::string server0 = "ftps://anonymous@127.0.0.1:" + std::to_string(port);
    r = clipnest(h.dir(), home, "connection test");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Connected as anonymous; channel holds homepage.html and 3 other files; writable\n");
    EXPECT_EQ(clipnest(h.dir(), home, "connection test --to " + server0 + "//channel/").status, 0);
    r = clipnest(h.dir(), home, "connection test --to " + server0 + "/chanel");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("connection: the folder chanel in the login folder of anonymous on 127.0.0.1 is not there; "
                         "the login folder holds: channel"),
              npos)
        << r.out;
    EXPECT_FALSE(fs::exists(channel / ".clipnest-connection-test"));

    writeFile(home / ".netrc", "machine 127.0.0.1 login somebody password wrong\n");
    h.entry("a.mp4", "A, best");
    r = publish("--to ftps://somebody@127.0.0.1:" + std::to_string(port) + "/channel/");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("the server refused the login"), npos) << r.out;
    r = clipnest(h.dir(), home, "connection test --to ftps://somebody@127.0.0.1:" + std::to_string(port) + "/channel/");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("connection: the server refused the login"), npos) << r.out;
}

// A host's FTP account with a password: the address names the user, and ~/.netrc holds a line for another user of the
// same server before the user's own. A wrong password is said once, naming the line, and no file is tried.
TEST(PublishFtps, LogsInWithTheNetrcLineOfTheAddresssUser) {
    NEEDS(FtpsServer::available(), "root and vsftpd for an FTPS server");
    // An account of this computer of the test's own, so that runs side by side do not share one; gone at the end.
    const std::string user = "cnftp" + std::to_string(::getpid()), password = "pw-" + std::to_string(::getpid());
    int rc = 0;
    shell("useradd -M -d /nonexistent -s /bin/sh " + user, &rc);
    ASSERT_EQ(rc, 0);
    struct Account {
        std::string name;
        ~Account() { shell("userdel " + name + " 2>/dev/null"); }
    } account{user};
    const FtpsServer server(user, "anonymous_enable=NO\nlocal_enable=YES\nlocal_umask=022\nlocal_root={root}\n"
                                  "pam_service_name=vsftpd\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES");
    shell("usermod -d '" + server.root.string() + "' " + user + " && echo '" + user + ":" + password + "' | chpasswd",
          &rc);
    ASSERT_EQ(rc, 0);
    const fs::path &channel = server.channel, &home = server.home;
    const int port = server.port;
    Harness h;
    h.entry("a.mp4", "A");
    h.put("a.mp4", "the video a");
    h.put(".clipnest/publish.conf", "cacert = " + server.cert().string() + "\n");
    const std::string to = "ftps://" + user + "@127.0.0.1:" + std::to_string(port) + "/channel/";
    const auto netrc = [&](const std::string& ours) {
        writeFile(home / ".netrc", "machine 127.0.0.1 login somebody password other\nmachine 127.0.0.1 login " + user +
                                       " password " + ours + "\n");
    };

    netrc(password + "-wrong");
    Result r = clipnest(h.dir(), home, "publish --to " + to);
    EXPECT_EQ(r.status, 1);
    const std::string said = "the server refused the login of your ~/.netrc line for 127.0.0.1";
    EXPECT_NE(r.out.find(said), npos) << r.out;
    EXPECT_EQ(r.out.find(said), r.out.rfind(said)) << "said once: " << r.out;
    EXPECT_EQ(r.out.find("was not uploaded"), npos) << "no file is tried: " << r.out;
    EXPECT_EQ(readFile(h.dir() / ".clipnest/publish.conf").find("to = "), npos) << "a refused address is not kept";

    fs::remove(home / ".netrc");
    r = clipnest(h.dir(), home, "publish --to " + to);
    EXPECT_NE(r.out.find("the server refused the login: add a line `machine 127.0.0.1 login " + user +
                         " password PASSWORD` to ~/.netrc"),
              npos)
        << r.out;

    netrc(password);
    r = clipnest(h.dir(), home, "publish --to " + to);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const std::string name : {"a.mp4", "a.php", "homepage.html"}) {
        EXPECT_EQ(readFile(channel / name), h.file(name)) << name;
    }
}

// ~/.netrc as ftp and curl read it, with the address's user choosing among the lines of one machine.
TEST(Netrc, TheLineOfTheMachineAndUser) {
    const std::string text = "machine other.net login bob password nope\n"
                             "macdef init\nmachine example.net login eve password macro\n\n"
                             "machine example.net\n  login alice password \"with blank \\\" quote\"\n"
                             "machine example.net login bob password bobs\n"
                             "default login anonymous password guest\n";
    struct Case {
        std::string host, user, login, password;
    };
    for (const Case& c :
         {Case{"example.net", "", "alice", "with blank \" quote"}, Case{"example.net", "bob", "bob", "bobs"},
          Case{"elsewhere.net", "", "anonymous", "guest"}, Case{"other.net", "bob", "bob", "nope"}}) {
        const std::optional<publish::NetrcLogin> login = publish::netrcLogin(text, c.host, c.user);
        ASSERT_TRUE(login) << c.host << " " << c.user;
        EXPECT_EQ(login->login, c.login) << c.host << " " << c.user;
        EXPECT_EQ(login->password, c.password) << c.host << " " << c.user;
    }
    EXPECT_FALSE(publish::netrcLogin("machine a.net login x password y\n", "b.net", ""));
    EXPECT_FALSE(publish::netrcLogin(text, "example.net", "carol")) << "another user's password is not tried";
}

// Fetching comments from an FTP server with the faults of real ones: a SIZE it will not answer is no reason to think
// the file missing; a RETR refused for now keeps the copy fetched before and says which file; only "no such file"
// means no comments.
TEST(Moderation, AFetchKeepsTheLastCopyUnlessTheServerHasNoFile) {
    NEEDS(onPath("python3"), "python3 for a fake FTP server");
    Harness h;
    h.entry("a.mp4", "A");
    const TempDir home;
    const auto fetch = [&](const std::string& mode) {
        const int port = freePort();
        const Process server({"python3", (fs::path(CLIPNEST_TESTS_DIR) / "support/fake_ftp.py").string(),
                              std::to_string(port), mode, "Hi\n2026-12-01 08:00:00\r\n\n"},
                             home.path() / "ftp.log");
        EXPECT_TRUE(answersSoon(port));
        return clipnest(h.dir(), home.path(), "comments --insecure --to ftp://127.0.0.1:" + std::to_string(port) + "/");
    };
    const std::string listed = "a.mp4\t1\t2026-12-01 08:00:00\tAnonymous\t[new] Hi\n";
    Result r = fetch("size550");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(listed), npos) << r.out;
    r = fetch("retr450");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the server did not send a_comments.txt (RETR response: 450)"), npos) << r.out;
    EXPECT_NE(clipnest(h.dir(), home.path(), "comments --offline").out.find(listed), npos) << "the last copy stays";
    h.entry("b.mp4", "B");
    r = fetch("retr450=b_comments.txt");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the comments of b.mp4 were not fetched: the server did not send b_comments.txt"), npos)
        << r.out;
    r = fetch("missing");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(clipnest(h.dir(), home.path(), "comments --offline").out.find(listed), npos) << "gone from the server";
}

// After a fetch the host reads how many comments are new and of which video; --new lists only those, each with the
// name its visitor gave, held ones marked.
TEST(Moderation, AFetchSaysHowManyAreNewAndNewListsOnlyThose) {
    NEEDS(onPath("python3"), "python3 for a fake FTP server");
    Harness h;
    h.entry("a.mp4", "A");
    const TempDir home;
    const auto fetch = [&](const std::string& content) {
        const int port = freePort();
        const Process server({"python3", (fs::path(CLIPNEST_TESTS_DIR) / "support/fake_ftp.py").string(),
                              std::to_string(port), "size550", content},
                             home.path() / "ftp.log");
        EXPECT_TRUE(answersSoon(port));
        return clipnest(h.dir(), home.path(), "comments --insecure --to ftp://127.0.0.1:" + std::to_string(port) + "/");
    };
    const std::string one = "Hello\n2026-12-01 08:00:00\r\nn=0123456789abcdef\n",
                      two = one + "Lovely\n2026-12-02 08:00:00\r\nn=0123456789abcdef a=Bob%20%C3%A9\n" +
                            "Spam\n2026-12-02 09:00:00\r\nn=0123456789abcdef h=1 t=0123456789abcdef\n";
    Result r = fetch(one);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n1 new comment\n  a.mp4: 1 new\n"), npos) << r.out;
    const std::string fresh = "a.mp4\t2\t2026-12-02 08:00:00\tBob \xC3\xA9\t[new] Lovely\n"
                              "a.mp4\t3\t2026-12-02 09:00:00\tAnonymous\t[new] [held] Spam\n";
    r = fetch(two);
    EXPECT_EQ(r.out, "note: plain FTP: the password and the files travel unencrypted\n"
                     "a.mp4\t1\t2026-12-01 08:00:00\tAnonymous\tHello\n" +
                         fresh + "2 new comments\n  a.mp4: 2 new\n");
    r = clipnest(h.dir(), home.path(), "comments --offline --new");
    EXPECT_EQ(r.out, fresh);
    r = fetch(two);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n0 new comments\n"), npos) << r.out;
    EXPECT_EQ(r.out.find("[new]"), npos) << r.out;
    EXPECT_EQ(clipnest(h.dir(), home.path(), "comments --offline --new").out, "");
}

} // namespace
} // namespace clipnest::testing
