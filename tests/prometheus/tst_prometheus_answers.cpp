// SPDX-License-Identifier: MIT
// Prometheus answers (JSON written down from the query API's documented
// shape) turned into drive objects: the drive rules of this machine applied
// to other machines' file systems, failing instances, the PromQL narrowing,
// and answers that are not what they should be; libcurl opened only for a
// server's address.
#include "Command.h"
#include "platform/prometheus/CurlLibrary.h"
#include "platform/prometheus/PrometheusDisks.h"
#include "platform/prometheus/PrometheusHttp.h"
#include "platform/prometheus/PrometheusWbemService.h"
#include "wbem/MofText.h"
#include "wbem/Wql.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

constexpr double kNow = 1700000100;

std::string fixture(const std::string &name)
{
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/prometheus/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return text.str();
}

using Answers = std::array<std::vector<PrometheusSample>, kPrometheusFamilies>;

Answers fleetAnswers()
{
    Answers a;
    a[int(PrometheusFamily::NodeSize)] = ParsePrometheusVector(fixture("node_size.json"));
    a[int(PrometheusFamily::NodeAvail)] = ParsePrometheusVector(fixture("node_avail.json"));
    a[int(PrometheusFamily::WindowsSize)] = ParsePrometheusVector(fixture("windows_size.json"));
    a[int(PrometheusFamily::WindowsFree)] = ParsePrometheusVector(fixture("windows_free.json"));
    a[int(PrometheusFamily::Up)] = ParsePrometheusVector(fixture("up.json"));
    return a;
}

std::optional<std::string> value(const std::vector<MofProperty> &object, const std::string &name)
{
    for (const MofProperty &p : object)
        if (p.name == name)
            return p.text;
    return std::nullopt;
}

struct Expected
{
    const char *name;
    const char *driveType;
    const char *fileSystem; // nullptr: none
    const char *size;       // nullptr: none
    const char *freeSpace;  // nullptr: none
    const char *status;
    const char *error; // nullptr: none
};

} // namespace

TEST(PrometheusDisks, FleetGivesOneObjectPerFileSystemWithTheLocalRules)
{
    const auto objects = BuildPrometheusDisks(fleetAnswers());
    const Expected expected[] = {
        // up is 0: the last figures stay, the drive is failing.
        {"cache3:9100:/", "3", "btrfs", "300000000000", "60000000000", "No Contact",
         "Prometheus cannot scrape cache3:9100 (up is 0)"},
        // up is 1: a file system with only a last value was unmounted.
        {"db2:9100:/", "3", "ext4", "100000000000", "40000000000", "OK", nullptr},
        {"desk6:9182:C:", "3", nullptr, "1000000000000", "250000000000", "OK", nullptr},
        {"desk6:9182:D:", "3", nullptr, "2000000000000", "1500000000000", "OK", nullptr},
        // no up at all: the last value is all there is.
        {"gone5:9100:/", "3", "ext4", "12345", "345", "No Contact", "gone5:9100 has no current sample"},
        {"old4:9100:/", "3", "ext4", "400000000000", "70000000000", "No Contact",
         "The last sample of old4:9100 is 300 s old"},
        // /srv/data is a second mount of /dev/sda1; /run, /mnt/proc and the
        // snap image are no drives; /empty has no size.
        {"web1:9100:/", "3", "ext4", "500000000000", "123456789012", "OK", nullptr},
        {"web1:9100:/boot/efi", "3", "vfat", "536870912", "536000000", "OK", nullptr},
        {"web1:9100:/media/cdrom", "5", "iso9660", "700000000", "0", "OK", nullptr},
        {"web1:9100:/mnt/nas", "4", "nfs4", "8000000000000", "1000000000000", "OK", nullptr},
        {"web1:9100:/old", "3", "ext4", "9000", "100", "OK", nullptr},
        {"web1:9100:/scratch", "6", "ext4", "4000000000", nullptr, "OK", nullptr},
        {"web1:9100:/tmp", "6", "tmpfs", "2000000", "1500000", "OK", nullptr},
        {"web1:9100:/var/tmp", "6", "tmpfs", "3000000", nullptr, "OK", nullptr},
    };
    ASSERT_EQ(objects.size(), std::size(expected));
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Expected &e = expected[i];
        const auto &o = objects[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(value(o, "Name"), e.name);
        EXPECT_EQ(value(o, "DeviceID"), e.name);
        EXPECT_EQ(value(o, "DriveType"), e.driveType);
        EXPECT_EQ(value(o, "FileSystem"), e.fileSystem ? std::optional<std::string>(e.fileSystem) : std::nullopt);
        EXPECT_EQ(value(o, "Size"), e.size ? std::optional<std::string>(e.size) : std::nullopt);
        EXPECT_EQ(value(o, "FreeSpace"), e.freeSpace ? std::optional<std::string>(e.freeSpace) : std::nullopt);
        EXPECT_EQ(value(o, "Status"), e.status);
        EXPECT_EQ(value(o, "ErrorDescription"), e.error ? std::optional<std::string>(e.error) : std::nullopt);
        EXPECT_EQ(value(o, "VolumeName"), "");
        const std::string name = e.name;
        EXPECT_EQ(value(o, "SystemName"), name.substr(0, name.find(':', name.find(':') + 1)));
    }
}

// node_filesystem_readonly gives Access as this machine's drives have it (1
// read-only, 3 read and write); a drive without the flag, a Windows volume,
// or a flag that is no number has none, and a flag alone makes no drive.
TEST(PrometheusDisks, AccessFollowsTheReadOnlyFlag)
{
    Answers a = fleetAnswers();
    auto &flags = a[int(PrometheusFamily::NodeReadonly)];
    for (const PrometheusSample &size : a[int(PrometheusFamily::NodeSize)]) {
        const std::string *instance = size.Label("instance");
        const std::string *mountpoint = size.Label("mountpoint");
        if (!instance || *instance != "web1:9100" || !mountpoint)
            continue;
        PrometheusSample flag = size;
        if (*mountpoint == "/boot/efi")
            flag.value = 1;
        else if (*mountpoint == "/tmp")
            flag.value = 0;
        else if (*mountpoint == "/old")
            flag.value = std::nan("");
        else
            continue;
        flags.push_back(flag);
    }
    PrometheusSample stray = flags.front();
    for (auto &label : stray.labels)
        if (label.first == "mountpoint")
            label.second = "/only-a-flag";
    flags.push_back(stray);
    for (const PrometheusSample &size : a[int(PrometheusFamily::WindowsSize)]) {
        PrometheusSample flag = size;
        flag.value = 1;
        flags.push_back(flag);
    }
    ASSERT_GE(flags.size(), 4u);

    const std::map<std::string, std::optional<std::string>> expected = {{"web1:9100:/boot/efi", "1"},
                                                                        {"web1:9100:/tmp", "3"},
                                                                        {"web1:9100:/old", std::nullopt},
                                                                        {"web1:9100:/", std::nullopt},
                                                                        {"desk6:9182:C:", std::nullopt}};
    std::size_t seen = 0;
    for (const auto &o : BuildPrometheusDisks(a)) {
        const std::string name = value(o, "Name").value_or("");
        EXPECT_NE(name, "web1:9100:/only-a-flag");
        if (const auto e = expected.find(name); e != expected.end()) {
            EXPECT_EQ(value(o, "Access"), e->second) << name;
            ++seen;
        }
    }
    EXPECT_EQ(seen, expected.size());
    EXPECT_EQ(BuildPrometheusDisks(a).size(), BuildPrometheusDisks(fleetAnswers()).size());
}

TEST(PrometheusDisks, ObjectTextOfANetworkDrive)
{
    const auto objects = BuildPrometheusDisks(fleetAnswers());
    std::string nas;
    for (const auto &o : objects)
        if (value(o, "Name") == "web1:9100:/mnt/nas")
            nas = RenderMofInstance("Win32_LogicalDisk", o);
    EXPECT_EQ(nas,
              "instance of Win32_LogicalDisk\n{\n"
              "\tCaption = \"web1:9100:/mnt/nas\";\n"
              "\tCompressed = FALSE;\n"
              "\tDescription = \"Network Connection\";\n"
              "\tDeviceID = \"web1:9100:/mnt/nas\";\n"
              "\tDriveType = 4;\n"
              "\tFileSystem = \"nfs4\";\n"
              "\tFreeSpace = \"1000000000000\";\n"
              "\tName = \"web1:9100:/mnt/nas\";\n"
              "\tProviderName = \"nas:/export\";\n"
              "\tSize = \"8000000000000\";\n"
              "\tStatus = \"OK\";\n"
              "\tSystemName = \"web1:9100\";\n"
              "\tVolumeName = \"\";\n"
              "};\n");
}

TEST(PrometheusDisks, SelectorNarrowsOnlyWhatTheWholeConditionRequires)
{
    const struct
    {
        const char *wql;
        const char *selector;
    } cases[] = {
        {"SELECT * FROM Win32_LogicalDisk", ""},
        {"SELECT * FROM Win32_LogicalDisk WHERE SystemName = 'web1:9100'", R"(instance=~"(?i)web1\\:9100")"},
        {"SELECT * FROM Win32_LogicalDisk WHERE DriveType = 3 AND systemname = \"a\\\"b.c\"",
         R"(instance=~"(?i)a\\\"b\\.c")"},
        {"SELECT * FROM Win32_LogicalDisk WHERE SystemName = 'a' OR SystemName = 'b'", ""},
        {"SELECT * FROM Win32_LogicalDisk WHERE NOT SystemName = 'a'", ""},
        {"SELECT * FROM Win32_LogicalDisk WHERE SystemName <> 'a'", ""},
        {"SELECT * FROM Win32_LogicalDisk WHERE SystemName = 3", ""},
        // No instance is named so: nothing to ask.
        {"SELECT * FROM Win32_LogicalDisk WHERE SystemName = 'caf\xE9'", nullptr},
        {"SELECT * FROM Win32_LogicalDisk WHERE DriveType = 3 AND SystemName = 'caf\xE9'", nullptr},
        {"SELECT * FROM Win32_LogicalDisk WHERE DriveType = 3 OR SystemName = 'caf\xE9'", ""},
        {"SELECT * FROM Win32_LogicalDisk WHERE SystemName = 'caf\xC3\xA9'", "instance=~\"(?i)caf\xC3\xA9\""},
    };
    for (const auto &c : cases) {
        const WqlQuery q = ParseWql(c.wql);
        EXPECT_EQ(PrometheusSelector(q.where.get()),
                  c.selector ? std::optional<std::string>(c.selector) : std::nullopt)
            << c.wql;
    }
    EXPECT_EQ(
        PrometheusFamilyQuery(PrometheusFamily::NodeAvail, R"(instance=~"x")"),
        R"(node_filesystem_avail_bytes{instance=~"x"} or last_over_time(node_filesystem_avail_bytes{instance=~"x"}[10m]))");
}

TEST(PrometheusDisks, AnswersThatAreNoResultGiveTheServersWords)
{
    const struct
    {
        const char *body;
        const char *message;
    } cases[] = {
        {R"({"status":"error","errorType":"bad_data","error":"1:1: parse error: unexpected \"}\""})",
         R"(Prometheus refused the query (bad_data): 1:1: parse error: unexpected "}")"},
        {"<html><head><title>404 Not Found</title></head><body>nginx</body></html>",
         "The server's answer is not a Prometheus query result: 404 Not Found"},
        {"Unauthorized\n", "The server's answer is not a Prometheus query result: Unauthorized"},
        {"", "The server's answer is not a Prometheus query result"},
        {R"({"status":"success","data":{"resultType":"matrix","result":[]}})",
         "The server's answer is not a Prometheus query result: "
         "{\"status\":\"success\",\"data\":{\"resultType\":\"matrix\",\"result\":[]}}"},
        {R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{},"value":[1,2]}]}})", nullptr},
        {R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"a":1},"value":[1,"2"]}]}})",
         nullptr},
        {R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{},"value":["1","2"]}]}})",
         nullptr},
        {R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{},"value":[1,"2x"]}]}})",
         nullptr},
        {R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{},"value":[1]}]}})", nullptr},
        {R"({"status":"success","data":{"resultType":"vector","result":[7]}})", nullptr},
        {R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[)", nullptr},
        {"{\"status\":\"succ\x01\xff", nullptr},
    };
    for (const auto &c : cases) {
        try {
            ParsePrometheusVector(c.body);
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const PrometheusAnswerError &e) {
            if (c.message)
                EXPECT_EQ(std::string(e.what()), c.message);
            else
                EXPECT_EQ(std::string(e.what()).rfind("The server's answer is not a Prometheus query result", 0),
                          0u)
                    << e.what();
            EXPECT_EQ(std::string(e.what()).find_first_of("\r\n\x01"), std::string::npos);
        }
    }
    // Nesting far deeper than any answer is refused, not followed.
    EXPECT_THROW(ParsePrometheusVector(std::string(200000, '[')), PrometheusAnswerError);
    const std::vector<PrometheusSample> empty = ParsePrometheusVector(
        R"({"status":"success","data":{"resultType":"vector","result":[]}})");
    EXPECT_TRUE(empty.empty());
}

TEST(PrometheusDisks, HostsAndEndpoints)
{
    const struct
    {
        const char *host;
        bool prometheus;
        const char *queryUrl; // nullptr: not an endpoint
        const char *displayUrl;
    } cases[] = {
        {"http://127.0.0.1:9090", true, "http://127.0.0.1:9090/api/v1/query", "http://127.0.0.1:9090/"},
        {"HTTPS://mon.example.org/prometheus/", true, "https://mon.example.org/prometheus/api/v1/query",
         "https://mon.example.org/prometheus"},
        {"http://ann:secret@mon:9090/?x=1#y", true, "http://ann:secret@mon:9090/api/v1/query", "http://mon:9090/"},
        {"http://", false, nullptr, nullptr},
        {".", false, nullptr, nullptr},
        {"mon.example.org", false, nullptr, nullptr},
        {"ftp://mon", false, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(IsPrometheusHost(c.host), c.prometheus);
        if (!c.queryUrl) {
            EXPECT_THROW(PrometheusEndpoint{c.host}, std::invalid_argument);
            continue;
        }
        const PrometheusEndpoint e(c.host);
        EXPECT_EQ(e.QueryUrl(), c.queryUrl);
        EXPECT_EQ(e.DisplayUrl(), c.displayUrl);
    }
}

TEST(CurlLibrary, OnlyACompleteLibcurlIsTaken)
{
    const struct
    {
        const char *soname;
        const char *said; // nullptr: opens; otherwise part of the error
    } cases[] = {
        {kCurlSoname, nullptr},
        {"libcurl-velmora-absent.so.4", "libcurl-velmora-absent.so.4: cannot open shared object file"},
        // A library that is there but is not libcurl: the first function missing.
        {"libz.so.1", "undefined symbol: curl_global_init"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.soname);
        if (!c.said) {
            const CurlLibrary api = OpenCurlLibrary(c.soname);
            EXPECT_NE(api.multi_poll, nullptr);
            EXPECT_STREQ(api.easy_strerror(CURLE_OK), "No error");
            continue;
        }
        try {
            OpenCurlLibrary(c.soname);
            ADD_FAILURE() << "opened";
        } catch (const PrometheusHttpError &e) {
            EXPECT_EQ(e.kind(), PrometheusHttpError::Kind::Unreachable);
            const std::string what = e.what();
            EXPECT_NE(what.find(std::string("through libcurl (") + c.soname + "), which cannot be used: "),
                      std::string::npos)
                << what;
            EXPECT_NE(what.find(c.said), std::string::npos) << what;
        }
    }
}

// The loader's own record of what velmora-wql maps (LD_DEBUG=libs on
// standard error): a query of this machine loads nothing of libcurl, one of
// a server's address loads it and reaches the server (port 1: refused).
// What a shell command writes to its standard output.
using testsupport::Capture;

TEST(CurlLibrary, VelmoraWqlLoadsLibcurlOnlyForAServersAddress)
{
    const auto loaderLog = [](const std::string &arguments) {
        return Capture("LD_DEBUG=libs " + std::string(VELMORA_WQL) + " " + arguments + " 2>&1 >/dev/null");
    };
    const std::string local = loaderLog("'SELECT Name, Size, FreeSpace FROM Win32_LogicalDisk'");
    ASSERT_NE(local.find("calling init: "), std::string::npos) << "no loader log:\n" << local;
    EXPECT_EQ(local.find("libcurl"), std::string::npos) << local;

    const std::string remote = loaderLog("--host http://127.0.0.1:1 'SELECT Name FROM Win32_LogicalDisk'");
    EXPECT_NE(remote.find("calling init: "), std::string::npos) << remote;
    EXPECT_NE(remote.find("libcurl.so.4"), std::string::npos) << remote;
    EXPECT_NE(remote.find("velmora-wql: Cannot reach Prometheus at http://127.0.0.1:1/"), std::string::npos)
        << remote;
}

// A machine without libcurl: the installed library hidden under an empty
// file in a mount namespace of the test's own. A server's address is then a
// clear error that names the library, and this machine's drives still come.
TEST(CurlLibrary, WithoutLibcurlAServerIsAClearErrorAndThisMachineStillAnswers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "SKIPPED LOUDLY: hiding libcurl needs root (a bind mount in a private namespace)";
    // $0 is velmora-wql.
    const char *script = R"(
lib=$(ldconfig -p | awk '/libcurl[.]so[.]4 .*x86-64/ { print $NF; exit }')
[ -n "$lib" ] && mount --bind /dev/null "$lib" || { echo no-namespace; exit 9; }
"$0" --host http://127.0.0.1:1 'SELECT Name FROM Win32_LogicalDisk' 2>&1; echo "exit $?"
"$0" --properties 'SELECT Name FROM Win32_LogicalDisk' 2>&1; echo "exit $?"
)";
    const std::string quoted = std::regex_replace(script, std::regex("'"), R"('\'')");
    const std::string said = Capture("unshare -m --propagation private sh -c '" + quoted + "' " + VELMORA_WQL
                                     + " 2>&1");
    if (said.find("no-namespace") != std::string::npos || said.find("exit ") == std::string::npos)
        GTEST_SKIP() << "SKIPPED LOUDLY: no private mount namespace or no libcurl.so.4 here: " << said;
    EXPECT_NE(
        said.find("velmora-wql: Prometheus servers are asked through libcurl (libcurl.so.4), which cannot be "
                  "used: "),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("libcurl.so.4: file too short (0x800706BA)\nexit 1\n"), std::string::npos) << said;
    EXPECT_NE(said.find("\nName=\"/\"\n"), std::string::npos) << said;
    EXPECT_NE(said.find("\nexit 0\n"), std::string::npos) << said;
}

// What a server sends is read within bounds: series beyond the most one
// query takes (counted over all its answers) and a deadline that passes
// while an answer is read end the reading with an error naming them.
TEST(PrometheusDisks, AnswersAreReadWithinTheQuerysBounds)
{
    const auto answer = [](std::size_t series) {
        std::string body = R"({"status":"success","data":{"resultType":"vector","result":[)";
        for (std::size_t i = 0; i < series; ++i)
            body += std::string(i ? "," : "") + R"({"metric":{"i":")" + std::to_string(i)
                + R"("},"value":[1,"1"]})";
        return body + "]}}";
    };
    const std::string half = answer(kMaxPrometheusSeries / 2);
    PrometheusBudget budget;
    EXPECT_EQ(ParsePrometheusVector(half, budget).size(), kMaxPrometheusSeries / 2);
    EXPECT_EQ(ParsePrometheusVector(half, budget).size(), kMaxPrometheusSeries / 2);
    try {
        ParsePrometheusVector(answer(1), budget);
        ADD_FAILURE() << "a series beyond the bound was taken";
    } catch (const PrometheusAnswerError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "The server's answers hold more than 50000 series, the most one query reads");
    }
    EXPECT_THROW(ParsePrometheusVector(answer(kMaxPrometheusSeries + 1)), PrometheusAnswerError);

    PrometheusBudget late;
    late.deadline = std::chrono::steady_clock::now();
    EXPECT_THROW(ParsePrometheusVector(answer(1000), late), PrometheusDeadlineError);

    // What an answer holds besides its samples is passed over, however
    // deep or long; the samples are read as before.
    const std::string padded = R"({"status":"success","warnings":[)" + std::string(100000, '[')
        + std::string(100000, ']') + R"(],"data":{"resultType":"vector","extra":{"a":[1,2,{"b":null}]},)"
        + R"("result":[{"metric":{"x":"1","x":"2"},"more":[[]],"value":[1.5,"+2e3"]}]}})";
    const std::vector<PrometheusSample> samples = ParsePrometheusVector(padded);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].labels, (std::vector<std::pair<std::string, std::string>>{{"x", "2"}}));
    EXPECT_EQ(samples[0].time, 1.5);
    EXPECT_EQ(samples[0].value, 2000);
}

// The age of a sample is counted on the server's clock, which its answer
// carries; this machine's clock plays no part.
TEST(PrometheusDisks, StalenessIsJudgedByTheServersClock)
{
    const double serverNow = kNow - 180; // three minutes behind this desktop
    Answers a = fleetAnswers();
    for (auto &family : a)
        for (PrometheusSample &s : family) {
            s.time -= 180;
            if (s.Label("velmora_sample_time"))
                s.value -= 180;
        }
    std::map<std::string, std::string> status;
    for (const auto &o : BuildPrometheusDisks(a))
        status[value(o, "Name").value_or("")] = value(o, "Status").value_or("");
    EXPECT_EQ(status["web1:9100:/"], "OK");
    EXPECT_EQ(status["db2:9100:/"], "OK");
    EXPECT_EQ(status["old4:9100:/"], "No Contact") << "300 s old by the server's clock";
    EXPECT_EQ(a[int(PrometheusFamily::Up)].front().time, serverNow);
}
