// SPDX-License-Identifier: MIT
// velmora --help and --version: answered on standard output before any
// window system is needed; every other argument leaves the widget to start.
#include "ShellTestSupport.h"

#include "shell/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, AnswersHelpAndVersionAndLetsTheRestStart)
{
    TestApp();
    struct Case
    {
        QStringList args;
        const char *answer; // "" when the widget starts; "help" for the help text
    };
    const Case cases[] = {
        {{"velmora"}, ""},
        {{"velmora", "--version"}, "velmora 1.2.0.0\n"},
        {{"velmora", "-v"}, "velmora 1.2.0.0\n"},
        {{"velmora", "--help"}, "help"},
        {{"velmora", "-h"}, "help"},
        // Qt's own options are Qt's, not a bundle of one-letter ones (-p -l
        // -a -t ...), and arguments the widget does not know are ignored.
        {{"velmora", "-platform", "xcb"}, ""},
        {{"velmora", "-display", ":1", "--version"}, "velmora 1.2.0.0\n"},
        {{"velmora", "--no-such-option"}, ""},
        {{"velmora", "drive.txt"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const QString answer = CommandLine::AnswerFor(c.args);
        if (std::string(c.answer) == "help") {
            EXPECT_TRUE(answer.startsWith(QStringLiteral("Usage: "))) << answer.toStdString();
            EXPECT_TRUE(answer.contains(QStringLiteral("--version"))) << answer.toStdString();
            EXPECT_TRUE(answer.contains(QStringLiteral("--help"))) << answer.toStdString();
            EXPECT_TRUE(answer.contains(QStringLiteral("--host <url>"))) << answer.toStdString();
            EXPECT_TRUE(answer.contains(QStringLiteral("keyring"))) << answer.toStdString();
            // How to watch another machine for good, not only for one run.
            EXPECT_TRUE(answer.contains(QStringLiteral("\"Otras máquinas…\""))) << answer.toStdString();
        } else {
            EXPECT_EQ(answer.toStdString(), std::string(c.answer));
        }
    }
}

// --host names a Prometheus server for one run: an address the widget can
// ask starts it with that source; anything else is an error on stderr (exit
// code 2) that never repeats a password written into the address.
TEST(CommandLine, HostForOneRunIsAServerAddressWithoutCredentials)
{
    TestApp();
    struct Case
    {
        QStringList args;
        const char *host;  // what the widget runs with
        const char *error; // part of the error text; nullptr when the widget starts
    };
    const Case cases[] = {
        {{"velmora", "--host", "http://127.0.0.1:9090"}, "http://127.0.0.1:9090", nullptr},
        {{"velmora", "--host=https://mon.example.org/prom"}, "https://mon.example.org/prom", nullptr},
        {{"velmora", "-platform", "xcb", "--host", " http://nas:9090 "}, "http://nas:9090", nullptr},
        {{"velmora"}, "", nullptr},
        {{"velmora", "--host", "nas:9100"}, "", "http:// or https://"},
        {{"velmora", "--host", "ftp://nas"}, "", "http:// or https://"},
        {{"velmora", "--host", "http://ann:s3cr3t@mon:9090"}, "", "no user name or password"},
        {{"velmora", "--host"}, "", "needs the address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(CommandLine::HostFor(c.args).toStdString(), std::string(c.host));
        const QString answer = CommandLine::AnswerFor(c.args);
        if (!c.error) {
            EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
            continue;
        }
        EXPECT_TRUE(answer.startsWith(QStringLiteral("velmora: "))) << answer.toStdString();
        EXPECT_TRUE(answer.contains(QLatin1String(c.error))) << answer.toStdString();
        EXPECT_FALSE(answer.contains(QStringLiteral("s3cr3t"))) << answer.toStdString();
    }
}

// The program itself, with no display at all: the answer comes before the
// widget's application object would need one.
TEST(CommandLine, ProgramAnswersWithoutADisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const char *option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMORA_EXE), {QString::fromLatin1(option)});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        if (std::string(option) == "--version")
            EXPECT_EQ(out.toStdString(), "velmora 1.2.0.0\n");
        else
            EXPECT_TRUE(out.contains(QStringLiteral("--version"))) << out.toStdString();
    }
}

// Which window system the widget asks Qt for: XWayland wherever a Wayland
// session offers it, unless the user chose a platform.
TEST(CommandLine, RunsOnXWaylandInAWaylandSessionUnlessThePlatformWasChosen)
{
    using CommandLine::TPlatformChoice;
    struct Case
    {
        const char *what;
        const char *wayland;
        const char *display;
        const char *qpa;
        QStringList args;
        TPlatformChoice expected;
    };
    const QStringList plain{QStringLiteral("velmora")};
    const Case cases[] = {
        {"X11 session", "", ":0", "", plain, TPlatformChoice::QtDecides},
        {"no window system at all", "", "", "", plain, TPlatformChoice::QtDecides},
        {"Wayland with XWayland", "wayland-0", ":0", "", plain, TPlatformChoice::XWayland},
        {"Wayland without XWayland", "wayland-0", "", "", plain, TPlatformChoice::WaylandOnly},
        {"Wayland with XWayland, QT_QPA_PLATFORM=wayland", "wayland-0", ":0", "wayland", plain,
         TPlatformChoice::QtDecides},
        {"Wayland without XWayland, QT_QPA_PLATFORM=offscreen", "wayland-0", "", "offscreen", plain,
         TPlatformChoice::QtDecides},
        {"Wayland with XWayland, -platform wayland",
         "wayland-0",
         ":0",
         "",
         {"velmora", "-platform", "wayland"},
         TPlatformChoice::QtDecides},
        {"Wayland without XWayland, --platform offscreen",
         "wayland-0",
         "",
         "",
         {"velmora", "--platform", "offscreen"},
         TPlatformChoice::QtDecides},
        // Only the -platform option is a choice: other options of Qt's are
        // not, nor a program named so.
        {"another of Qt's options",
         "wayland-0",
         ":0",
         "",
         {"velmora", "-display", ":0"},
         TPlatformChoice::XWayland},
        {"the program named -platform", "wayland-0", ":0", "", {"-platform"}, TPlatformChoice::XWayland},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(int(CommandLine::ChoosePlatform(QString::fromLatin1(c.wayland), QString::fromLatin1(c.display),
                                                  QString::fromLatin1(c.qpa), c.args)),
                  int(c.expected));
    }
}

} // namespace
