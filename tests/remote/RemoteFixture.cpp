/*
 * Stands in for the process's unlink, rename and linkat so that a test can make one removal or
 * rename of a named file fail with EIO, or run a callback the moment a file takes a watched name.
 * The armed paths live in file-level strings, and each one is cleared when it is used. The file
 * also provides helpers that read a file, hash a folder tree, drain inotify events and build
 * fixed-width catalogue records, plus the fixture's setup and teardown. Arm a failure or a watch
 * before the call it targets.
 */
#include "RemoteFixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace {
// The absolute path whose next unlink fails; an empty string means nothing is armed.
QString rimozioneFallita;
QString renameFailing;
QString renameOntoFailing;
QString renameOntoWatched;
std::function<void()> afterRenameOnto;

// Whether this call is the one that fails: the file named is the one given, once.
bool FailsNow(QString& fallisce, const char* nome)
{
    // Both sides are compared as absolute paths, so a relative name from the caller matches a path
    // armed by the setters. Clearing it before returning makes the failure happen once.
    if (fallisce.isEmpty() || QFileInfo(QFile::decodeName(nome)).absoluteFilePath() != fallisce)
        return false;
    fallisce.clear();
    errno = EIO;
    return true;
}
} // namespace

void RimozioneFallisceUnaVolta(const QString& percorso) { rimozioneFallita = QFileInfo(percorso).absoluteFilePath(); }
void RenameFailsOnce(const QString& percorso) { renameFailing = QFileInfo(percorso).absoluteFilePath(); }
void RenameOntoFailsOnce(const QString& percorso) { renameOntoFailing = QFileInfo(percorso).absoluteFilePath(); }
// A name with the links to its folder resolved.
QString Resolved(const QString& percorso)
{
    const QFileInfo fi(percorso);
    // Only the folder is made canonical, because canonicalFilePath is empty for a file that does
    // not exist yet, as a rename's target often does not.
    return QFileInfo(fi.absolutePath()).canonicalFilePath() + QLatin1Char('/') + fi.fileName();
}

void AfterRenameOnto(const QString& percorso, std::function<void()> then)
{
    renameOntoWatched = Resolved(percorso);
    afterRenameOnto = std::move(then);
}

// The test program's unlink and rename stand before the C library's for every caller in the
// process, Qt's file removal and the standard library's rename included.
extern "C" int unlink(const char* nome)
{
    // unlinkat is not overridden here, so the real removal runs without coming back into this
    // function.
    return FailsNow(rimozioneFallita, nome) ? -1 : ::unlinkat(AT_FDCWD, nome, 0);
}

// A name just given to a file: the watch on it runs, once.
static void Named(const char* nome)
{
    if (!renameOntoWatched.isEmpty() && Resolved(QFile::decodeName(nome)) == renameOntoWatched) {
        renameOntoWatched.clear();
        // The callback is moved out and the watch cleared before it runs, so a rename made inside
        // the callback does not fire it again.
        std::exchange(afterRenameOnto, {})();
    }
}

extern "C" int rename(const char* da, const char* a)
{
    // With ||, a failure armed on the source returns before the target's arming is checked, so the
    // target's stays armed.
    if (FailsNow(renameFailing, da) || FailsNow(renameOntoFailing, a))
        return -1;
    const int esito = ::renameat(AT_FDCWD, da, AT_FDCWD, a);
    if (esito == 0)
        Named(a);
    return esito;
}

// A file made under its name in one step: the system's own call, then the watch.
extern "C" int linkat(int da, const char* vecchio, int in, const char* nuovo, int flag)
{
    // This uses the raw system call, since calling linkat by name would reach this same function
    // again.
    const int esito = int(::syscall(SYS_linkat, da, vecchio, in, nuovo, flag));
    if (esito == 0)
        Named(nuovo);
    return esito;
}

QByteArray Leggo(const QString& percorso)
{
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QMap<QString, QByteArray> Elenco(const QString& cartella)
{
    QMap<QString, QByteArray> e;
    QDirIterator it(cartella, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QByteArray contenuto;
        QFile f(p);
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            contenuto = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
        // Each key keeps its leading slash: for cartella "/t" and p "/t/A/B" the key is "/A/B".
        // Folders and unreadable files get an empty value.
        e.insert(p.mid(cartella.size()), contenuto);
    }
    return e;
}

QStringList Cancellati(int avvisi)
{
    QStringList nomi;
    alignas(inotify_event) char buf[4096];
    // The loop stops only when read returns 0 or -1, so the descriptor must be non-blocking. Each
    // event is a header plus len name bytes, so a 16-byte name puts the next event
    // sizeof(inotify_event) + 16 further on.
    for (ssize_t n; (n = read(avvisi, buf, sizeof buf)) > 0;)
        for (ssize_t i = 0; i < n; i += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buf + i)->len)
            nomi << QString::fromLocal8Bit(reinterpret_cast<inotify_event*>(buf + i)->name);
    return nomi;
}

QByteArray RigaCatalogo(const QByteArray& descrizione, const QByteArray& chiave, const QList<QByteArray>& centraline,
                          const QByteArray& flag)
{
    // The widths add up to 41 + 4 + 3×40 + 12 + 3 = 180. Longer fields are cut, and a missing ECU
    // slot becomes 40 blanks.
    QByteArray r = descrizione.leftJustified(41, ' ', true) + QByteArray("   4");
    for (int k = 0; k < 3; ++k)
        r += centraline.value(k).leftJustified(40, ' ', true);
    return r + chiave.leftJustified(12, ' ', true) + flag.leftJustified(3, ' ', true);
}

void RemoteFixture::SetUp()
{
    AmbienteLink::SetUp();
    FormTimer::ImpostaScalaTempo(1.0);
    cartella->scrivi("ZEQINST.INI", "[PORTE]\r\nCOM1=/nonexistent/ecu\r\nCOM5=/nonexistent/modem\r\n"
                                    "[ASSISTENZA]\r\nTelefono=0123456789\r\n");
    // Every write to the modem is appended to modem, which ultima() and the tests read back.
    ImpostaModemDiProva([this](const QByteArray& b) { modem.append(b); });
    Shell.Funzione = 2;
    d = DatiMotore::Carica();
}

void RemoteFixture::TearDown()
{
    AmbienteLink::TearDown();
    // Disarms any failure a test armed but never triggered, so it cannot hit a later test.
    rimozioneFallita.clear();
    renameFailing.clear();
    renameOntoFailing.clear();
    GSM.reset();
    Link.reset();
}

void RemoteFixture::stazione(const QByteArray& testo)
{
    // The text is framed with the simulator's codec, then the receive handler processes the whole
    // buffer.
    GSM.BufferGSM += gsmsim::Cornice(testo);
    GestioneGSM();
}

void RemoteFixture::inStato(int stato)
{
    GSM.GSMattivo = true;
    GSM.StatoGSM = stato;
    d->MostroChiamataGSM(true);
    // Only exchange states also set InvioGSM and show the exchange.
    if (InScambioRemoto(stato)) {
        GSM.InvioGSM = true;
        d->MostroScambioRemoto(true);
    }
}
