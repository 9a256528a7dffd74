// SPDX-License-Identifier: MIT
// The widget with its drives from another machine (Host in the settings),
// over scripted query results: a failing source greys the panels, which keep
// their last figures and their place, and never ends the program; a drive
// whose machine is not answering is greyed alone; both come back.
#include "ShellTestSupport.h"

#include "panels/PanelFailure.h"
#include "panels/frDisco.h"
#include "shell/DriveActions.h"
#include "shell/FMain.h"
#include "vcl/Menus.h"
#include "vcl/Timer.h"
#include "wmi/CWMISQL.h"

#include <QAction>
#include <QDir>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString remoteDrive(const char *name, const char *freeSpace, const char *status, const char *reason = nullptr)
{
    QString text = ObjectText({name, 3, 100LL << 30, freeSpace});
    text.chop(3); // "};\n"
    text += QStringLiteral("\tStatus = \"%1\";\n").arg(QLatin1String(status));
    if (reason)
        text += QStringLiteral("\tErrorDescription = \"%1\";\n").arg(QLatin1String(reason));
    return text + QStringLiteral("};\n");
}

class RemoteSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(dir.isValid());
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("VELMORA_FAKE_WBEM", fake.Path().toUtf8());
    }
    void TearDown() override
    {
        window.reset();
        qunsetenv("VELMORA_FAKE_WBEM");
    }
    void Settings(const QByteArray &extra)
    {
        const QString folder = dir.path() + QStringLiteral("/config/Brindlewick/Velmora");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[CONFIG]\r\nTop=0\r\nLeft=0\r\nIntervalo=5\r\nOpacidad=0\r\nEjecutarInicio=False\r\nVerDiscosRed="
                "False\r\n"
                "Idioma=0\r\n"
                + extra);
    }
    TFormMain &Start()
    {
        window = std::make_unique<TFormMain>();
        window->SetFatalExit([this](const QString &message) { fatal << message; });
        window->SetAskQuestion([](const QString &, const QString &) { return false; });
        window->show();
        return *window;
    }
    void Tick() { window->TimerDiscosTimer(window->TimerDiscos); }

    QTemporaryDir dir;
    FakeWbemFile fake{dir.filePath(QStringLiteral("wbem.txt"))};
    std::unique_ptr<TFormMain> window;
    QStringList fatal;
};

} // namespace

TEST_F(RemoteSource, SettingsGiveTheQueryItsHostUserAndText)
{
    Settings("Host=https://mon.example.org:9090\r\nUser=ann\r\nConsulta=SELECT * FROM Win32_LogicalDisk WHERE "
             "DriveType = 3\r\n");
    fake.Write(remoteDrive("web1:9100:/", "1000", "OK"));
    TFormMain &w = Start();
    EXPECT_EQ(w.WMISQL->Host(), QStringLiteral("https://mon.example.org:9090"));
    EXPECT_EQ(w.WMISQL->User(), QStringLiteral("ann"));
    EXPECT_EQ(w.WMISQL->SQL(), QStringLiteral("SELECT * FROM Win32_LogicalDisk WHERE DriveType = 3"));
    ASSERT_EQ(w.Frames().size(), 1);
    EXPECT_EQ(w.Frames()[0]->Nombre(), QStringLiteral("web1:9100:/"));
}

TEST_F(RemoteSource, WithoutTheKeysTheQueryIsThisMachinesOwn)
{
    Settings("");
    fake.Drives({{"C:"}});
    TFormMain &w = Start();
    EXPECT_EQ(w.WMISQL->Host(), QStringLiteral("."));
    EXPECT_EQ(w.WMISQL->SQL(), QStringLiteral("SELECT * FROM Win32_LogicalDisk"));
}

TEST_F(RemoteSource, FailingSourceGreysThePanelsAndNeverEndsTheProgram)
{
    Settings("Host=http://127.0.0.1:9090\r\n");
    fake.Write(remoteDrive("web1:9100:/", "1000", "OK") + QStringLiteral("----\n")
               + remoteDrive("web1:9100:/srv", "2000", "OK"));
    TFormMain &w = Start();
    Tick();
    const QList<TFrameDrive *> frames = w.Frames();
    ASSERT_EQ(frames.size(), 2);
    const QSize size = w.FittedSize();

    fake.ConnectError("Cannot reach Prometheus at http://127.0.0.1:9090/: Connection refused");
    for (int i = 0; i < 6; ++i)
        Tick();
    EXPECT_TRUE(fatal.isEmpty());
    EXPECT_EQ(w.Reintentos(), 0) << "another machine's failures are not counted";
    ASSERT_EQ(w.Frames(), frames) << "the panels stay";
    EXPECT_EQ(w.FittedSize(), size);
    for (TFrameDrive *f : frames) {
        EXPECT_EQ(PanelFailure::Reason(f),
                  QStringLiteral("Cannot reach Prometheus at http://127.0.0.1:9090/: Connection refused"));
        QTextDocument shown;
        shown.setHtml(f->toolTip());
        EXPECT_EQ(shown.toPlainText(), PanelFailure::Reason(f));
        EXPECT_NE(f->graphicsEffect(), nullptr);
    }
    EXPECT_EQ(frames[0]->Libre(), 1000) << "the last figures stay";

    fake.Write(remoteDrive("web1:9100:/", "900", "OK") + QStringLiteral("----\n")
               + remoteDrive("web1:9100:/srv", "2000", "OK"));
    Tick();
    ASSERT_EQ(w.Frames(), frames);
    for (TFrameDrive *f : frames) {
        EXPECT_TRUE(PanelFailure::Reason(f).isEmpty());
        EXPECT_EQ(f->graphicsEffect(), nullptr);
    }
    EXPECT_EQ(frames[0]->Libre(), 900);
}

TEST_F(RemoteSource, DriveOfAMachineThatDoesNotAnswerIsGreyedAlone)
{
    Settings("Host=http://127.0.0.1:9090\r\n");
    fake.Write(remoteDrive("db2:9100:/", "1000", "No Contact", "Prometheus cannot scrape db2:9100 (up is 0)")
               + QStringLiteral("----\n") + remoteDrive("web1:9100:/", "2000", "OK"));
    TFormMain &w = Start();
    ASSERT_EQ(w.Frames().size(), 2);
    EXPECT_EQ(PanelFailure::Reason(w.Frames()[0]), QStringLiteral("Prometheus cannot scrape db2:9100 (up is 0)"))
        << "greyed from the rebuild on";
    EXPECT_TRUE(PanelFailure::Reason(w.Frames()[1]).isEmpty());
    Tick();
    const QList<TFrameDrive *> frames = w.Frames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(PanelFailure::Reason(frames[0]), QStringLiteral("Prometheus cannot scrape db2:9100 (up is 0)"));
    EXPECT_TRUE(PanelFailure::Reason(frames[1]).isEmpty());

    fake.Write(remoteDrive("db2:9100:/", "1000", "OK") + QStringLiteral("----\n")
               + remoteDrive("web1:9100:/", "2000", "OK"));
    Tick();
    ASSERT_EQ(w.Frames(), frames);
    EXPECT_TRUE(PanelFailure::Reason(frames[0]).isEmpty());
}

TEST_F(RemoteSource, ThisMachinesFourthFailureStaysFatal)
{
    Settings("Consulta=SELECT * FROM Win32_LogicalDisk\r\n");
    fake.ConnectError("boom");
    Start();
    Tick();
    Tick();
    EXPECT_TRUE(fatal.isEmpty());
    Tick();
    EXPECT_EQ(fatal.size(), 1);
}

TEST_F(RemoteSource, ThisMachinesMountsChangeNothingForAnotherMachine)
{
    Settings("Host=http://127.0.0.1:9090\r\n");
    fake.Write(remoteDrive("web1:9100:/", "1000", "OK"));
    TFormMain &w = Start();
    Tick();
    const QList<TFrameDrive *> frames = w.Frames();
    fake.Write(remoteDrive("web1:9100:/", "1000", "OK") + QStringLiteral("----\n")
               + remoteDrive("web1:9100:/srv", "5", "OK"));
    w.MountsChanged();
    EXPECT_EQ(w.Frames(), frames) << "no refresh on a local mount change";
    EXPECT_FALSE(w.MustReload());
    Tick();
    Tick();
    EXPECT_EQ(w.Frames().size(), 2) << "the timer's refreshes still follow the source";
}

// Another machine's panels offer only what works for them: its drives have
// no folder on this machine and are no devices of this machine's disk
// service, so neither "Abrir" nor "Expulsar" is there, and nothing of
// theirs can be scanned here ("Analizar…"). This machine's optical drive
// keeps all three.
TEST_F(RemoteSource, PanelMenuOffersOnlyWhatWorksForTheDrive)
{
    struct Case
    {
        QByteArray settings;
        QString drives;
        QStringList section;
    };
    const QString remoteCd = ObjectText({"nas:9100:/media/cdrom", 5});
    const QString localCd = ObjectText({"/media/cdrom", 5});
    const Case cases[] = {
        {"Host=http://127.0.0.1:9090\r\n", remoteCd, {"Ocultar esta unidad"}},
        {"", localCd, {"Abrir", "Expulsar", "Ocultar esta unidad", "Analizar…"}},
    };
    for (const Case &c : cases) {
        Settings(c.settings);
        fake.Write(c.drives);
        TFormMain &w = Start();
        ASSERT_EQ(w.Frames().size(), 1) << c.drives.toStdString();
        TFrameDrive *frame = w.Frames()[0];
        w.DriveActions()->PopupFor(frame, QPoint(-10000, -10000));
        QStringList section;
        for (const QAction *action : w.pmTray->actions()) {
            if (action->isSeparator())
                break;
            section << action->text();
        }
        w.pmTray->hide();
        EXPECT_EQ(section.join(QStringLiteral(" | ")).toStdString(),
                  c.section.join(QStringLiteral(" | ")).toStdString());
        window.reset();
    }
}

// A user and password written into Host never reach a log line, at any
// level, however often the source fails.
TEST_F(RemoteSource, ThePasswordInTheHostAddressIsNeverLogged)
{
    static QStringList logged;
    logged.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });

    Settings("Host=http://ann:s3cret@127.0.0.1:9090/prom\r\n");
    fake.Write(remoteDrive("web1:9100:/", "1000", "OK"));
    TFormMain &w = Start();
    Tick();
    fake.ConnectError("Cannot reach Prometheus at http://127.0.0.1:9090/prom: Connection refused");
    Tick();
    Tick();
    EXPECT_EQ(w.WMISQL->Host(), QStringLiteral("http://ann:s3cret@127.0.0.1:9090/prom")) << "the query keeps it";
    EXPECT_TRUE(logged.filter(QStringLiteral("drive source http://127.0.0.1:9090/prom failed")).size() >= 2)
        << logged.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : logged)
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret")) || line.contains(QStringLiteral("ann:")))
            << line.toStdString();
}

// The source's first answer, announced after the refresh that asked for it,
// builds the panels at once, without waiting for the next tick; for this
// machine's drives it changes nothing.
TEST_F(RemoteSource, TheSourcesFirstAnswerIsShownAtOnce)
{
    Settings("Host=http://127.0.0.1:9090\r\n");
    fake.ConnectError("Prometheus at http://127.0.0.1:9090/ has not answered yet");
    TFormMain &w = Start();
    EXPECT_TRUE(w.Frames().isEmpty());
    fake.Write(remoteDrive("web1:9100:/", "1000", "OK") + QStringLiteral("----\n")
               + remoteDrive("web1:9100:/srv", "2000", "OK"));
    w.SourceAnswered();
    ASSERT_EQ(w.Frames().size(), 2);
    EXPECT_EQ(w.Frames()[0]->Nombre(), QStringLiteral("web1:9100:/"));
    EXPECT_TRUE(fatal.isEmpty());
}
