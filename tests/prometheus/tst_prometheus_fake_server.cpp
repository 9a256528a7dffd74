// SPDX-License-Identifier: MIT
// The query service and velmora-wql against a Prometheus query API of the
// test's own that answers what no well-behaved server would: late, dripping,
// a gzip bomb, a hundred thousand series, two jobs on one instance, a clock
// of its own, terminal escapes in its errors, free space beyond the size.
#include "FakePrometheus.h"
#include "PrometheusServers.h"

#include "platform/WbemFactory.h"
#include "platform/linux/LinuxStatfsPool.h"
#include "platform/prometheus/PrometheusQuery.h"
#include "wbem/MofText.h"
#include "wbem/PropertyLines.h"
#include "wbem/WbemService.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const char *const kWql = VELMORA_WQL;

using Object = std::map<std::string, std::string>;

std::vector<Object> objectsOf(platform::WbemObjectSet &set)
{
    std::vector<Object> objects;
    while (auto o = set.Next()) {
        Object object;
        for (auto &[name, value] : platform::MofInstanceValues(o->GetObjectText()))
            object[name] = value;
        objects.push_back(std::move(object));
    }
    return objects;
}

std::vector<Object> query(const std::string &url, const std::string &wql = "SELECT * FROM Win32_LogicalDisk")
{
    auto set = platform::CreateWbemLocator()->ConnectServer(url, "")->ExecQuery(wql);
    return objectsOf(*set);
}

std::optional<std::string> valueOf(const Object &o, const std::string &name)
{
    const auto it = o.find(name);
    return it == o.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// A series of node_exporter's file-system families.
FakeSeries fileSystem(const char *metric, const std::string &instance, const std::string &job,
                      const std::string &mountpoint, const std::string &value)
{
    return {{{"__name__", metric},
             {"device", "/dev/sda1"},
             {"fstype", "ext4"},
             {"instance", instance},
             {"job", job},
             {"mountpoint", mountpoint}},
            value};
}

struct Scrape
{
    std::string instance, job;
    std::string size, avail;
    double sampleAge = 1; // seconds before the server's time
};

// A server whose clock reads `now` and whose scrapes are these.
FakePrometheus::Handler scrapesHandler(std::vector<Scrape> scrapes, std::function<double()> now = NowSeconds)
{
    return [scrapes, now](const std::string &promql) {
        const std::string family = FamilyOf(promql);
        const double time = now();
        std::vector<FakeSeries> series;
        for (const Scrape &s : scrapes) {
            if (family == "size")
                series.push_back(fileSystem("node_filesystem_size_bytes", s.instance, s.job, "/", s.size));
            else if (family == "avail")
                series.push_back(fileSystem("node_filesystem_avail_bytes", s.instance, s.job, "/", s.avail));
            else if (family == "up") {
                series.push_back({{{"__name__", "up"}, {"instance", s.instance}, {"job", s.job}}, "1"});
                series.push_back({{{"instance", s.instance}, {"job", s.job}, {"velmora_sample_time", "1"}},
                                  std::to_string(static_cast<long long>(time - s.sampleAge))});
            }
        }
        return FakeReply{200, VectorAnswer(series, time)};
    };
}

} // namespace

// A window waits for a server no longer than for a local drive: the answer
// of a slow server comes at a later refresh, in between the last one
// stands, and one query of the server is running at a time.
TEST(FakePrometheusServer, WindowWaitsNoLongerThanForLocalDrivesAndShowsTheLastAnswer)
{
    std::string avail = "400";
    std::mutex mutex;
    FakePrometheus server([&](const std::string &promql) {
        std::lock_guard<std::mutex> lock(mutex);
        FakeReply reply = scrapesHandler({{"web1:9100", "node", "1000", avail}})(promql);
        reply.delay = 900ms;
        return reply;
    });
    platform::SetLinuxQueryWait(50ms);
    struct Reset
    {
        ~Reset() { platform::SetLinuxQueryWait(std::nullopt); }
    } reset;

    // What a refresh shows: the free space of the one drive, or the error.
    const auto refresh = [&server](std::chrono::steady_clock::duration *took = nullptr) -> std::string {
        const auto start = std::chrono::steady_clock::now();
        std::string shown;
        try {
            const std::vector<Object> objects = query(server.Url());
            shown = objects.size() == 1 ? valueOf(objects[0], "FreeSpace").value_or("none") : "objects";
        } catch (const platform::WbemError &e) {
            shown = e.what();
        }
        if (took)
            *took = std::chrono::steady_clock::now() - start;
        return shown;
    };
    // Refreshes until one shows something else than `shown`; what it shows.
    const auto refreshUntilNot = [&refresh](const std::string &shown) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        std::string now = shown;
        while (now == shown && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            now = refresh();
        }
        return now;
    };

    // Nothing to show yet: said at once, while the server takes its time.
    std::chrono::steady_clock::duration took{};
    const std::string notYet = "Prometheus at " + server.Url() + "/ has not answered yet";
    EXPECT_EQ(refresh(&took), notYet);
    EXPECT_LT(took, 600ms);
    const std::size_t started = platform::PrometheusQueriesStarted();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(refresh(), notYet);
    EXPECT_EQ(platform::PrometheusQueriesStarted(), started) << "one query of the server at a time";

    EXPECT_EQ(refreshUntilNot(notYet), "400") << "the answer that came meanwhile";
    refresh(&took);
    EXPECT_LT(took, 600ms);

    {
        std::lock_guard<std::mutex> lock(mutex);
        avail = "300";
    }
    // The figures of a running query, then the new ones, never a gap.
    EXPECT_EQ(refreshUntilNot("400"), "300");
    EXPECT_EQ(server.Requests() % 6, 0u) << "whole queries only";
}

// A window that started with nothing to show hears of the first answer as
// it comes, and of no later one: those its next refresh shows anyway.
TEST(FakePrometheusServer, TheFirstAnswerAfterTheWaitIsAnnounced)
{
    FakePrometheus server([](const std::string &promql) {
        FakeReply reply = scrapesHandler({{"web1:9100", "node", "1000", "400"}})(promql);
        reply.delay = 300ms;
        return reply;
    });
    platform::SetLinuxQueryWait(50ms);
    struct Reset
    {
        ~Reset() { platform::SetLinuxQueryWait(std::nullopt); }
    } reset;
    const int handle = platform::PrometheusFirstAnswerHandle();
    ASSERT_GE(handle, 0);
    platform::AcknowledgePrometheusFirstAnswers();
    const auto announced = [handle](std::chrono::milliseconds within) {
        pollfd p{handle, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(within.count())) == 1;
    };

    EXPECT_THROW(query(server.Url()), platform::WbemError);
    EXPECT_TRUE(announced(10s));
    platform::AcknowledgePrometheusFirstAnswers();
    EXPECT_FALSE(announced(0ms));
    const std::vector<Object> objects = query(server.Url()); // starts the next query
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(valueOf(objects[0], "FreeSpace"), "400");
    EXPECT_FALSE(announced(1500ms));
}

// velmora-wql waits its whole deadline (1 s), and never longer, whatever the
// server does; what a server sends is bounded in bytes (after decompression)
// and series, and the error names the bound.
TEST(FakePrometheusServer, VelmoraWqlKeepsItsDeadlineAndItsBoundsWhateverTheServerSends)
{
    // 250 MB of blanks (valid JSON around nothing) in some 250 KB of gzip.
    const std::string bomb = GzipRepeated(std::string(1 << 20, ' '), 250);
    ASSERT_LT(bomb.size(), 400u << 10);
    const std::string tooLarge =
        "The answers of Prometheus at @/ are larger than 32 MiB, the most one query reads "
        "(0x80041001)\n";
    const std::string late = "Prometheus at @/ did not answer within 1000 ms (0x800706BA)\n";
    const struct
    {
        const char *what;
        FakePrometheus::Handler handler;
        // The bounds are looked at with a deadline that a loaded machine
        // cannot reach first.
        const char *deadlineMs; // nullptr: the default, 1 s
        int exitCode;
        std::string said; // standard error after "velmora-wql: "
    } cases[] = {
        {"answers in 300 ms",
         [](const std::string &q) {
             FakeReply r = FleetHandler(2, 2)(q);
             r.delay = 300ms;
             return r;
         },
         nullptr, 0, ""},
        {"a gzip bomb",
         [&bomb](const std::string &) {
             return FakeReply{200, bomb, true, true};
         },
         "20000", 1, tooLarge},
        {"100000 series", FleetHandler(10000, 10), "20000", 1, tooLarge},
        {"drips its answer",
         [](const std::string &q) {
             FakeReply r = FleetHandler(2, 2)(q);
             r.drip = 50ms;
             return r;
         },
         nullptr, 1, late},
        {"never answers",
         [](const std::string &q) {
             FakeReply r = FleetHandler(2, 2)(q);
             r.delay = 20s;
             return r;
         },
         nullptr, 1, late},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakePrometheus server(c.handler);
        std::string said = c.said;
        if (const std::size_t at = said.find('@'); at != std::string::npos)
            said.replace(at, 1, server.Url());
        const std::string env = c.deadlineMs ? std::string("VELMORA_STATFS_DEADLINE_MS=") + c.deadlineMs + " "
                                             : "";
        const auto start = std::chrono::steady_clock::now();
        const CommandResult r = RunCommand(env + ShellQuote(kWql) + " --host " + ShellQuote(server.Url())
                                           + " 'SELECT Name FROM Win32_LogicalDisk'");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            EXPECT_NE(r.out.find("host1:9100:/fs1"), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.err, "velmora-wql: " + said);
        }
        // The deadline and the start of a process; an overrun is seconds.
        if (!c.deadlineMs) {
            EXPECT_LT(took, 3s);
        }
    }
}

// One instance scraped by two jobs (two exporters on one port behind a
// proxy, or one target in two jobs with other relabelling): each job's drive
// has its own name and its own figures; an instance of one job keeps the
// plain name.
TEST(FakePrometheusServer, AnInstanceScrapedByTwoJobsGivesEachJobItsOwnDrive)
{
    FakePrometheus server(scrapesHandler({{"web1:9100", "node", "1000", "950"},
                                          {"web1:9100", "node-edge", "1000", "50"},
                                          {"db2:9100", "node", "2000", "1000"}}));
    std::map<std::string, std::pair<std::string, std::string>> drives; // name -> SystemName, FreeSpace
    for (const Object &o : query(server.Url()))
        drives[valueOf(o, "Name").value_or("")] = {valueOf(o, "SystemName").value_or(""),
                                                   valueOf(o, "FreeSpace").value_or("")};
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"db2:9100:/", {"db2:9100", "1000"}},
        {"web1:9100 (node):/", {"web1:9100", "950"}},
        {"web1:9100 (node-edge):/", {"web1:9100", "50"}},
    };
    EXPECT_EQ(drives, expected);
    // Asking for the instance gives both.
    EXPECT_EQ(query(server.Url(), "SELECT Name FROM Win32_LogicalDisk WHERE SystemName = 'web1:9100'").size(), 2u);
}

// Sample age is the server's business: its clock three minutes behind this
// machine's is no failure, and a sample five minutes old by its clock is.
TEST(FakePrometheusServer, SamplesAreAgedByTheServersClock)
{
    FakePrometheus server(
        scrapesHandler({{"behind:9100", "node", "1000", "400", 1}, {"old:9100", "node", "1000", "400", 300}},
                       [] { return NowSeconds() - 180; }));
    std::map<std::string, std::pair<std::string, std::string>> drives; // name -> Status, ErrorDescription
    for (const Object &o : query(server.Url()))
        drives[valueOf(o, "Name").value_or("")] = {valueOf(o, "Status").value_or(""),
                                                   valueOf(o, "ErrorDescription").value_or("")};
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"behind:9100:/", {"OK", ""}},
        {"old:9100:/", {"No Contact", "The last sample of old:9100 is 300 s old"}},
    };
    EXPECT_EQ(drives, expected);
}

// Free space beyond the size is no figure: the drive comes without Size and
// FreeSpace (a panel then shows none) and says why; its neighbours are as
// they were.
TEST(FakePrometheusServer, FreeSpaceBeyondTheSizeGivesADriveWithoutFigures)
{
    FakePrometheus server(scrapesHandler({{"odd:9100", "node", "10000000000", "50000000000"},
                                          {"full:9100", "node", "10000000000", "10000000000"}}));
    const std::vector<Object> objects = query(server.Url());
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(valueOf(objects[0], "Name"), "full:9100:/");
    EXPECT_EQ(valueOf(objects[0], "FreeSpace"), "10000000000");
    EXPECT_EQ(valueOf(objects[0], "Status"), "OK");
    const Object &odd = objects[1];
    EXPECT_EQ(valueOf(odd, "Name"), "odd:9100:/");
    EXPECT_EQ(valueOf(odd, "Size"), std::nullopt);
    EXPECT_EQ(valueOf(odd, "FreeSpace"), std::nullopt);
    EXPECT_EQ(valueOf(odd, "Status"), "Error");
    EXPECT_EQ(valueOf(odd, "ErrorDescription"),
              "odd:9100 reports 50000000000 bytes free on / of 10000000000 bytes");
}

// A server's error texts are shown with their control characters visible:
// no title change, colour or turned text reaches the terminal (or a log, or
// a tool tip). Both ways a server refuses: HTTP 400 and "status":"error".
TEST(FakePrometheusServer, ServerErrorTextsReachNoTerminalAsControls)
{
    const std::string hostile =
        R"({"status":"error","errorType":"bad\u001b]0;owned\u0007","error":"\u202egnp.exe \u001b[31mred\u009b"})";
    const std::string shown = "Prometheus refused the query (bad\\x1B]0;owned\\x07): \\xE2\\x80\\xAEgnp.exe "
                              "\\x1B[31mred\\xC2\\x9B";
    for (const int status : {400, 200}) {
        SCOPED_TRACE(status);
        FakePrometheus server([&](const std::string &) { return FakeReply{status, hostile}; });
        const CommandResult r = RunCommand(ShellQuote(kWql) + " --host " + ShellQuote(server.Url())
                                           + " 'SELECT Name FROM Win32_LogicalDisk'");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\xE2\x80\xAE"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A SystemName that is not UTF-8 matches no instance, as locally no drive:
// no server is asked a query it would refuse.
TEST(FakePrometheusServer, ASystemNameThatIsNotUtf8MatchesNothing)
{
    // As Prometheus does: a query that is not UTF-8 is a bad request.
    FakePrometheus server([](const std::string &promql) {
        for (std::size_t i = 0, n = 0; i < promql.size(); i += n)
            if ((n = platform::Utf8SequenceLength(promql, i)) == 0)
                return FakeReply{400, R"({"status":"error","errorType":"bad_data","error":"invalid UTF-8 rune"})"};
        return FleetHandler(1, 1)(promql);
    });
    const CommandResult r = RunCommand(
        ShellQuote(kWql) + " --host " + ShellQuote(server.Url()) + " "
        + ShellQuote("SELECT Name FROM Win32_LogicalDisk WHERE SystemName = 'caf\xE9'"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The same name in UTF-8 is asked, and the fleet's instance still found.
    EXPECT_EQ(query(server.Url(), "SELECT Name FROM Win32_LogicalDisk WHERE SystemName = 'caf\xC3\xA9'").size(),
              0u);
    EXPECT_EQ(query(server.Url(), "SELECT Name FROM Win32_LogicalDisk WHERE SystemName = 'HOST0:9100'").size(),
              1u);
}

// No user or password of the Host address reaches any message: not for an
// address that cannot be used, not for a server that does not answer.
TEST(FakePrometheusServer, CredentialsInTheAddressAreNeverShown)
{
    FakePrometheus server([](const std::string &) { return FakeReply{500, "Internal Server Error\n"}; });
    const char *const hosts[] = {
        "http://ann:s3cret@127.0.0.1:1/",      // refused
        "http://ann:s3cret@[::1",              // no valid URL
        "http://ann:s3cret@",                  // no host
        "http://ann:s3cr/et@127.0.0.1:1/prom", // a password not escaped
    };
    std::vector<std::string> all(std::begin(hosts), std::end(hosts));
    all.push_back("http://ann:s3cret@" + server.Instance() + "/");
    for (const std::string &host : all) {
        SCOPED_TRACE(host);
        const CommandResult r = RunCommand(ShellQuote(kWql) + " --host " + ShellQuote(host)
                                           + " 'SELECT Name FROM Win32_LogicalDisk'");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find("s3cr"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ann:"), std::string::npos) << r.err;
    }
}
