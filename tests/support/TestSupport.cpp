/*
 * Implements the test helpers. Most are scoped objects: the constructor changes process-wide or
 * file-system state (the program folder, the message-box responder, folder permissions, mounts)
 * and the destructor puts it back. The pseudo-terminal and AttendiFinche poll with short sleeps
 * while turning the Qt event loop, so the program under test keeps running during a wait. Mount
 * and disk helpers record a failure as text instead of throwing. They chain system tools through
 * Run, whose empty result means success, so each later step runs only while that text stays empty.
 */
#include "support/TestSupport.h"
#include "shell/Modulo.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <linux/fs.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

CartellaProgramma::CartellaProgramma()
{
    // The previous path is kept so the destructor can restore it; nested instances unwind in
    // reverse order.
    m_vecchioPath = Shell.PathApp;
    Shell.PathApp = m_dir.path();
    Files::ImpostaCartellaProgramma(m_dir.path());
}

CartellaProgramma::~CartellaProgramma()
{
    Shell.PathApp = m_vecchioPath;
    Files::ImpostaCartellaProgramma(m_vecchioPath);
}

QString CartellaProgramma::file(const QString& relativo) const
{
    return Files::Percorso(m_dir.path(), relativo);
}

void CartellaProgramma::scrivi(const QString& relativo, const QByteArray& contenuto) const
{
    const QString p = file(relativo);
    // Parent folders are made first, so nested relative paths such as "BLUE
    // SKY/SKY1/CENTRAL1/SKY1.PDF" can be written directly.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(contenuto);
}

QByteArray CartellaProgramma::leggi(const QString& relativo) const
{
    QFile f(file(relativo));
    // A missing or unreadable file gives an empty array, the same result as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

Pty::Pty()
{
    char nome[256] = {0};
    // On failure both descriptors become -1, so ok() is false and the destructor closes nothing.
    if (openpty(&m_master, &m_slave, nome, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(nome);
    // Both ends are set raw, so bytes pass through unchanged: no echo, no line editing and no
    // CR/LF translation.
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    tcsetattr(m_slave, TCSANOW, &t);
    tcgetattr(m_master, &t);
    cfmakeraw(&t);
    tcsetattr(m_master, TCSANOW, &t);
    // The master is non-blocking, so a read with nothing pending returns at once and the read
    // loops can poll.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

void Pty::scrivi(const QByteArray& dati)
{
    qsizetype fatto = 0;
    // A short or failed write (EAGAIN when the slave side is full) waits 1 ms and retries, so this
    // returns only once every byte is accepted.
    while (fatto < dati.size()) {
        const ssize_t n = ::write(m_master, dati.constData() + fatto, size_t(dati.size() - fatto));
        if (n > 0)
            fatto += n;
        else
            QThread::msleep(1);
    }
}

QByteArray Pty::leggi(int timeoutMs)
{
    QByteArray r;
    QDeadlineTimer fine(timeoutMs);
    // The loop always runs until the deadline, even after data arrives, and gathers everything
    // sent during the window.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buf[4096];
        // Drains the master until read returns 0 or -1 (nothing pending).
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            r.append(buf, n);
        }
        QThread::msleep(1);
    } while (!fine.hasExpired());
    return r;
}

QByteArray Pty::leggiFino(const QByteArray& atteso, int timeoutMs)
{
    QByteArray r;
    QDeadlineTimer fine(timeoutMs);
    // Stops as soon as the accumulated data contains atteso, even when it arrived split across
    // reads. Bytes read after it in the same chunk are returned too.
    while (!fine.hasExpired() && !r.contains(atteso)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0)
            r.append(buf, n);
        else
            QThread::msleep(1);
    }
    return r;
}

void Pty::scartaNonLetto()
{
    // TCIFLUSH on the slave discards the bytes the master wrote that the slave has not read.
    if (m_slave >= 0)
        tcflush(m_slave, TCIFLUSH);
}

RegistroBox::RegistroBox(int risposta)
{
    // The register is cleared first, so testi() and conta() cover only boxes shown while this
    // object lives.
    BoxHost::PulisciRegistro();
    // The answer is captured by value; with the default it is -1 for every box.
    BoxHost::ImpostaRisponditore([risposta](const RiquadroMostrato&) { return risposta; });
}

RegistroBox::RegistroBox(BoxHost::Risponditore r)
{
    BoxHost::PulisciRegistro();
    BoxHost::ImpostaRisponditore(std::move(r));
}

RegistroBox::~RegistroBox()
{
    // The responder is removed before the register is cleared.
    BoxHost::RimuoviRisponditore();
    BoxHost::PulisciRegistro();
}

QStringList RegistroBox::testi() const
{
    QStringList l;
    for (const auto& b : BoxHost::Registro())
        l << b.testo;
    return l;
}

bool AttendiFinche(const std::function<bool()>& cond, int timeoutMs)
{
    QDeadlineTimer fine(timeoutMs);
    // cond() is tested before the deadline, so a condition that already holds returns true even
    // with a zero timeout.
    while (!cond()) {
        if (fine.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void MappaPorta(int n, const QString& dispositivo)
{
    // For example, n = 3 writes COM3=<dispositivo> in section PORTE.
    ScrivoProfilo(QStringLiteral("PORTE"), QStringLiteral("COM%1").arg(n), dispositivo, FileConfigurazione());
}

namespace {
// Whether a new file can be made in the folder, by making one.
bool TakesNewFile(const QString& cartella)
{
    const QByteArray prova = QFile::encodeName(cartella + QStringLiteral("/.probe"));
    // O_EXCL makes the create fail if ".probe" already exists, which also reads as "takes no new
    // file".
    const int fd = ::open(prova.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlinkat(AT_FDCWD, prova.constData(), 0);
    return true;
}
} // namespace

bool SetImmutable(const QString& path, bool si)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flag = 0;
    // Reading the flags first keeps every other flag. If the read fails, the set is skipped
    // through ok.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flag) == 0;
    flag = si ? flag | FS_IMMUTABLE_FL : flag & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flag) == 0;
    ::close(fd);
    return ok;
}

ClosedFolder::ClosedFolder(const QString& cartella) : m_cartella(cartella)
{
    // Removes write permission for everyone.
    QFile::setPermissions(cartella, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                        | QFile::ReadOther | QFile::ExeOther);
    // The folder still takes a file where permissions are bypassed (the administrator), and only
    // then is it made immutable.
    if (TakesNewFile(cartella))
        m_immutabile = SetImmutable(cartella, true);
    // A second probe decides closed(), so it reports the real outcome rather than the steps
    // attempted.
    m_chiusa = !TakesNewFile(cartella);
}

ClosedFolder::~ClosedFolder()
{
    if (m_immutabile)
        SetImmutable(m_cartella, false);
    // Writes a fixed mode 0755 instead of the mode the folder had before.
    QFile::setPermissions(m_cartella, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}


namespace {
// Runs a system tool; "" when it ends with a code up to `worst`, else what it said.
QString Run(const QString& tool, const QStringList& args, int worst = 0)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    // Counts as a failure if the tool runs longer than 120 s, crashes, or exits with a code above
    // worst. The message is the tool's merged output, or Qt's error string when it printed
    // nothing.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() > worst) {
        const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
        return tool + QStringLiteral(": ") + (out.isEmpty() ? p.errorString() : out);
    }
    return {};
}
} // namespace

MountedFolder::MountedFolder(const QString& cartella) : m_cartella(cartella)
{
    // The mount point must exist before anything is mounted on it.
    QDir().mkpath(cartella);
}

std::unique_ptr<MountedFolder> MountedFolder::Tmpfs(const QString& cartella, qint64 byte)
{
    std::unique_ptr<MountedFolder> m(new MountedFolder(cartella));
    // For example, byte = 1048576 gives the option "size=1048576".
    const QByteArray opzioni = "size=" + QByteArray::number(byte);
    if (::mount("tmpfs", QFile::encodeName(cartella).constData(), "tmpfs", MS_NOSUID | MS_NODEV, opzioni.constData()) == 0)
        m->m_montato = true;
    else
        m->m_perche = QStringLiteral("tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    return m;
}

std::unique_ptr<MountedFolder> MountedFolder::Ext2WholeSeconds(const QString& cartella, int megabyte)
{
    std::unique_ptr<MountedFolder> m(new MountedFolder(cartella));
    m->m_immagine = cartella + QStringLiteral(".ext2");
    QFile immagine(m->m_immagine);
    // megabyte << 20 converts to bytes: 8 gives 8388608.
    if (!immagine.open(QIODevice::WriteOnly) || !immagine.resize(qint64(megabyte) << 20)) {
        m->m_perche = QStringLiteral("no image file: ") + immagine.errorString();
        return m;
    }
    immagine.close();
    // -I 128 asks for 128-byte inodes, which is why file times are kept in whole seconds. -F lets
    // mkfs work on a regular file.
    m->m_perche = Run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"),
                                                     QStringLiteral("128"), m->m_immagine});
    if (m->m_perche.isEmpty())
        m->m_perche = Run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m->m_immagine, cartella});
    // Counts as mounted only when both mkfs and mount returned empty text.
    m->m_montato = m->m_perche.isEmpty();
    return m;
}

MountedFolder::~MountedFolder()
{
    if (m_montato)
        ::umount2(QFile::encodeName(m_cartella).constData(), MNT_DETACH);
    if (!m_immagine.isEmpty())
        QFile::remove(m_immagine);
}

bool MountedFolder::Fill(qint64 libero) const
{
    struct statvfs v {};
    QFile f(m_cartella + QStringLiteral("/FILLER.BIN"));
    // Free space for unprivileged use minus libero: 1000 blocks of 4096 with libero 8192 gives n =
    // 4087808. When less than libero is free, n is negative and Fill returns false.
    const qint64 n = ::statvfs(QFile::encodeName(m_cartella).constData(), &v) == 0
                         ? qint64(v.f_bavail) * qint64(v.f_frsize) - libero
                         : -1;
    // The whole filler is built in memory as one buffer, and flush pushes it to the file system
    // before returning.
    return n >= 0 && f.open(QIODevice::WriteOnly) && f.write(QByteArray(n, 'x')) == n && f.flush();
}

NoJournalDisk::NoJournalDisk()
{
    const QString image = m_dir.path() + QStringLiteral("/disk.img");
    QFile f(image);
    // A 24 MiB image inside the temporary folder.
    if (!m_dir.isValid() || !f.open(QIODevice::WriteOnly) || !f.resize(24 * 1024 * 1024)) {
        m_why = QStringLiteral("cannot make an image file in ") + m_dir.path();
        return;
    }
    f.close();
    // Both mount points are made before mkfs, so a later Cut() has somewhere to mount.
    QDir().mkpath(path());
    QDir().mkpath(cut());
    m_why = Run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (m_why.isEmpty())
        m_why = Run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext2"), QStringLiteral("-o"),
                                              QStringLiteral("loop"), image, path()});
    m_disk = m_why.isEmpty();
}

NoJournalDisk::~NoJournalDisk()
{
    // The read-only copy is unmounted before the disk itself.
    if (m_cut)
        Run(QStringLiteral("umount"), {cut()});
    if (m_disk)
        Run(QStringLiteral("umount"), {path()});
}

bool NoJournalDisk::Cut()
{
    // Any previous copy is unmounted first. If that fails, m_cut stays true and Cut() returns
    // false.
    if (m_cut)
        m_cut = !Run(QStringLiteral("umount"), {cut()}).isEmpty();
    const QString copy = m_dir.path() + QStringLiteral("/cut.img");
    // The old copy is removed because QFile::copy does not overwrite an existing file.
    QFile::remove(copy);
    if (!m_disk || m_cut || !QFile::copy(m_dir.path() + QStringLiteral("/disk.img"), copy))
        return false;
    // The check a start runs on such a disk, answering yes to every repair (1 and 2: repaired).
    if (!Run(QStringLiteral("e2fsck"), {QStringLiteral("-f"), QStringLiteral("-y"), copy}, 2).isEmpty())
        return false;
    // The repaired copy is mounted read-only, so inspecting it cannot change it.
    m_cut = Run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext2"), QStringLiteral("-o"),
                                          QStringLiteral("loop,ro"), copy, cut()})
                .isEmpty();
    return m_cut;
}
