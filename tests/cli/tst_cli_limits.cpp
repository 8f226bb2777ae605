// The real program at the limits of its process: a write ended by a signal,
// or killed outright, on a file system without nameless files, and the
// painting commands under every limit of open files it starts with.

#include "tests/Fixtures.h"

#include <QtTest>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using zorvek::testing::readAll;
using zorvek::testing::writeFile;

namespace {

// How the program's process is started besides its arguments.
struct Limits {
    std::optional<rlimit> descriptors; // as prlimit --nofile sets it
    bool namelessFiles = true;         // false: as on a file system without O_TMPFILE
};

// The folder as on vfat, NFS or FUSE.
const Limits kNoNamelessFiles{std::nullopt, false};

Limits descriptorLimit(rlim_t limit) { return {rlimit{limit, limit}, true}; }

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif
#ifdef __NR_open
constexpr std::uint32_t kOpen = __NR_open; // the older call: the flags one argument earlier
#else
constexpr std::uint32_t kOpen = ~std::uint32_t{0}; // no such call
#endif
// O_TMPFILE's own bit: the flag includes O_DIRECTORY, which opendir() asks for.
constexpr std::uint32_t kNamelessBit = O_TMPFILE & ~O_DIRECTORY;
static_assert(std::endian::native == std::endian::little, "the flags are read as the low word");

constexpr std::uint32_t argumentAt(int index)
{
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * std::size_t(index));
}

// Every open() asking for a nameless file fails, as a file system without
// them makes it fail.
sock_filter g_namelessFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 0, 8),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentAt(2)),
    BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 2),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 3),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentAt(1)),
    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kNamelessBit, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};
const sock_fprog kNamelessProgram{static_cast<unsigned short>(std::size(g_namelessFilter)), g_namelessFilter};

// In QProcess's child, which shares the test's memory until the program
// starts: system calls on what the test made, and no object of its own, which
// a sanitizer's bookkeeping would write into the test.
void startWith(const Limits &limits)
{
    if (limits.descriptors)
        setrlimit(RLIMIT_NOFILE, &*limits.descriptors);
    if (!limits.namelessFiles && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                                  prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &kNamelessProgram) != 0))
        _exit(127);
}

// The program as it was built, with no display and no runtime folder, as
// from cron, with a temporary folder of its own, in folder.
class Program {
public:
    Program(const QStringList &arguments, const QString &folder, const Limits &limits)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LANG", "LC_NUMERIC", "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(folder);
        m_process.setChildProcessModifier([limits] { startWith(limits); });
        m_process.start(QStringLiteral(ZORVEK_EXECUTABLE), arguments);
    }

    QProcess &process() { return m_process; }
    // What it left in its temporary folder.
    QStringList leftBehind() const
    {
        return QDir(m_temporary.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_temporary;
    QProcess m_process;
};

struct Finished {
    int exitCode = -1; // -1: ended by a signal, or not at all
    QByteArray err;
    QStringList leftInTemporaryFolder;
};

Finished runProgram(const QStringList &arguments, const QString &folder, const Limits &limits = {})
{
    Program program(arguments, folder, limits);
    QProcess &process = program.process();
    Finished finished;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return finished;
    finished.exitCode = process.exitCode();
    finished.err = process.readAllStandardError();
    finished.leftInTemporaryFolder = program.leftBehind();
    return finished;
}

QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A --csv of some 700 MB, which takes seconds to write.
const QStringList kLargeCsv{"--csv", "out.csv", "--time", "10"};

// Once the program writing kLargeCsv in folder has a megabyte under a name
// other than out.csv's: that name, or none when it never had.
QString waitForTheTemporary(QProcess &process, const QString &folder)
{
    for (int i = 0; i < 6000 && process.state() != QProcess::NotRunning; ++i) {
        for (const QString &name : everythingIn(folder)) {
            if (name != QLatin1String("out.csv") && QFileInfo(QDir(folder).filePath(name)).size() >= (1 << 20))
                return name;
        }
        process.waitForFinished(10);
    }
    return {};
}

// What a painting command wrote, as it is compared with what it writes
// without limits: a picture's pixels, a protocol's text.
QByteArray contentOf(const QString &path)
{
    if (!path.endsWith(QLatin1String(".pdf"))) {
        const QImage image(path);
        return image.isNull() ? QByteArray()
                              : QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    }
    QProcess text;
    text.start(QStringLiteral(ZORVEK_PDFTOTEXT), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    if (!text.waitForFinished(60000) || text.exitCode() != 0)
        return {};
    // The protocol says when it was made, to the minute, which a slow run passes.
    QString shown = QString::fromUtf8(text.readAllStandardOutput());
    shown.remove(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d")));
    return shown.toUtf8();
}

} // namespace

class TestCliLimits : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signalMidWriteLeavesTheOldFile_data();
    void signalMidWriteLeavesTheOldFile();
    void killedWriteIsClearedByTheNextWrite();
    void paintingUnderDescriptorLimits_data();
    void paintingUnderDescriptorLimits();

private:
    std::optional<rlim_t> m_leastLimit;
    QHash<QString, QByteArray> m_unlimited;
};

void TestCliLimits::initTestCase()
{
    // The program starts as from a user's shell: with the three standard
    // descriptors only, whatever the test runner left open, and with the
    // signals the tests send at their default, whatever a runner in the
    // background ignores.
    rlimit open{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &open) == 0);
    for (int fd = 3; fd < static_cast<int>(std::min<rlim_t>(open.rlim_cur, 65536)); ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            std::signal(signal, SIG_DFL);
    }
    sigset_t sent;
    sigemptyset(&sent);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM})
        sigaddset(&sent, signal);
    QVERIFY(pthread_sigmask(SIG_UNBLOCK, &sent, nullptr) == 0);
}

void TestCliLimits::signalMidWriteLeavesTheOldFile_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("interrupt") << SIGINT;
    QTest::newRow("termination") << SIGTERM;
    QTest::newRow("hangup") << SIGHUP;
}

void TestCliLimits::signalMidWriteLeavesTheOldFile()
{
    QFETCH(int, signal);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    writeFile(path, "old");
    Program program(kLargeCsv, folder.path(), kNoNamelessFiles);
    QProcess &process = program.process();
    QVERIFY(process.waitForStarted());
    const QString temporary = waitForTheTemporary(process, folder.path());
    QVERIFY2(!temporary.isEmpty(), process.readAllStandardError().constData());

    kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);
    QCOMPARE(everythingIn(folder.path()), QStringList{"out.csv"});
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestCliLimits::killedWriteIsClearedByTheNextWrite()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    writeFile(path, "old");
    {
        Program program(kLargeCsv, folder.path(), kNoNamelessFiles);
        QProcess &process = program.process();
        QVERIFY(process.waitForStarted());
        const QString temporary = waitForTheTemporary(process, folder.path());
        QVERIFY(!temporary.isEmpty());
        process.kill();
        QVERIFY(process.waitForFinished(60000));
        // Nothing catches a kill.
        QCOMPARE(everythingIn(folder.path()), (QStringList{temporary, "out.csv"}));
    }

    const Finished next = runProgram({"--csv", "next.csv"}, folder.path(), kNoNamelessFiles);
    QCOMPARE(next.err, QByteArray());
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(everythingIn(folder.path()), (QStringList{"next.csv", "out.csv"}));
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestCliLimits::paintingUnderDescriptorLimits_data()
{
    QTest::addColumn<QStringList>("command"); // writing the file named last
    QTest::addColumn<int>("aboveLeast");      // descriptors above the least limit the program runs at
    QTest::addColumn<bool>("plenty");         // a user's usual limit instead

    const QList<QStringList> commands{{"--picture", "scope.png", "--exact", "--legend"},
                                      {"--study-picture", "response.png", "--exact"},
                                      {"--report", "report.pdf", "--exact"}};
    for (const QStringList &command : commands) {
        for (const int above : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 24, 32})
            QTest::addRow("%s, %d above the least", qPrintable(command[0]), above) << command << above << false;
        QTest::addRow("%s, plenty", qPrintable(command[0])) << command << 0 << true;
    }
}

void TestCliLimits::paintingUnderDescriptorLimits()
{
    QFETCH(QStringList, command);
    QFETCH(int, aboveLeast);
    QFETCH(bool, plenty);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = command[1];
    const QString path = folder.filePath(file);
    // The least limit at which the program reaches main and does its work
    // with no file of its own: below it the loader, or a sanitizer's
    // runtime, fails first, which is out of the program's hands.
    if (!m_leastLimit) {
        for (rlim_t limit = 3; limit < 64 && !m_leastLimit; ++limit) {
            if (runProgram({"--analysis"}, folder.path(), descriptorLimit(limit)).exitCode == 0)
                m_leastLimit = limit;
        }
        QVERIFY(m_leastLimit);
    }
    if (!m_unlimited.contains(file)) {
        QCOMPARE(runProgram(command, folder.path()).exitCode, 0);
        m_unlimited[file] = contentOf(path);
        QVERIFY(!m_unlimited[file].isEmpty());
    }

#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime opens a pipe for each check of a type it has
    // not met yet, on each of the study's threads at once.
    if (!plenty && aboveLeast < 4)
        QSKIP("the sanitizer's own checks need these descriptors");
#endif
    writeFile(path, "old");
    const rlim_t limit = plenty ? 1024 : *m_leastLimit + static_cast<rlim_t>(aboveLeast);
    const Finished finished = runProgram(command, folder.path(), descriptorLimit(limit));
    // Either the whole file as without limits, or the old one and the reason.
    QVERIFY2(finished.exitCode == 0 || finished.exitCode == 1, finished.err.constData());
    if (finished.exitCode == 1) {
        QCOMPARE(finished.err, QByteArray("Too many open files.\n"));
        QCOMPARE(readAll(path), QByteArray("old"));
    } else {
        QCOMPARE(finished.err, QByteArray());
        QVERIFY(contentOf(path) == m_unlimited[file]);
    }
    QCOMPARE(everythingIn(folder.path()), QStringList{file});
    QCOMPARE(finished.leftInTemporaryFolder, QStringList());
    if (plenty)
        QCOMPARE(finished.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestCliLimits)
#include "tst_cli_limits.moc"
