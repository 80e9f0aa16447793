/*
 * Wraps an SQLite connection in a table-oriented data layer. Database opens or creates a file,
 * sets its journal and locking, caches prepared statements and turns engine result codes into the
 * program's Err numbers through ErroreDb. Recordset walks one table in the order of a chosen index
 * with keyset queries on the hidden key column, reading ahead in batches that grow from 8 to 512
 * rows, and holds AddNew/Edit values until Update writes them in one statement. Snapshot steps
 * once through a read-only query. Both register with their Database, whose Chiudi detaches them so
 * that later calls throw OggettoChiuso; writes pass through PrimaScrittura and DopoScrittura,
 * which call the hooks set by PrimaDiScrivere and QuandoScritto.
 */
#include "platform/Database.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Db {

namespace {

// The collations given to RegistraCollazione, in the order registered; ApriConnessione installs
// each of them on every connection it opens, so a collation registered later reaches only
// connections opened after it.
std::vector<std::pair<QByteArray, FunzioneCollazione>>& Collazioni()
{
    static std::vector<std::pair<QByteArray, FunzioneCollazione>> c;
    return c;
}

// Quotes an identifier by doubling each double quote and wrapping the result, e.g. a"b becomes
// "a""b", so table and field names with spaces or quotes stay one identifier in the built SQL.
QString Virgolette(const QString& nome)
{
    QString n = nome;
    n.replace('"', "\"\"");
    return '"' + n + '"';
}

// Maps a declared column type to TipoCampo: SMALLINT is Intero, DATE is Data, and VARCHAR, CHAR or
// TEXT is Testo with the bracketed length as dimensione, e.g. "varchar(50)" gives Testo of 50; any
// other type keeps DefCampo's defaults.
DefCampo Definizione(const QString& nome, const QString& tipoDichiarato)
{
    DefCampo d;
    d.nome = nome;
    const QString t = tipoDichiarato.trimmed().toUpper();
    if (t == "SMALLINT") {
        d.tipo = TipoCampo::Intero;
    } else if (t == "DATE") {
        d.tipo = TipoCampo::Data;
    } else if (t.startsWith("VARCHAR") || t.startsWith("CHAR") || t.startsWith("TEXT")) {
        d.tipo = TipoCampo::Testo;
        // a > 0 needs a type name before the bracket; a text type with no brackets leaves
        // dimensione at its default, and Imposta checks lengths only when dimensione is above
        // zero.
        const int a = t.indexOf('('), b = t.indexOf(')');
        if (a > 0 && b > a)
            d.dimensione = t.mid(a + 1, b - a - 1).trimmed().toInt();
    }
    return d;
}

// Syncs the folder holding the file so a name just created or renamed there survives a power cut;
// a folder that cannot be opened is passed over silently.
void SyncCartella(const QString& file)
{
    const QByteArray dir = QFileInfo(file).absolutePath().toLocal8Bit();
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// what() reads "number: description", e.g. number 5 with "busy" gives "5: busy", while Numero and
// Descrizione keep the two parts for callers.
ErroreDb::ErroreDb(int numero, const QString& descrizione)
    : std::runtime_error(QString("%1: %2").arg(numero).arg(descrizione).toStdString())
    , Numero(numero)
    , Descrizione(descrizione)
{
}

// Counts engine failures, every code but plain SQL errors and constraint violations, as
// NumeroErrore maps them; ErroriMotore reads it.
static quint64 g_erroriMotore = 0;
// One observer at a time: a new call to QuandoScritto replaces the old one, and nullptr removes
// it.
static OsservatoreScrittura g_quandoScritto = nullptr;

void QuandoScritto(OsservatoreScrittura osservatore) { g_quandoScritto = osservatore; }

// Called by PrimaScrittura before the first write outside a transaction; like the observer, a new
// call replaces it.
static ControlloScrittura g_primaDiScrivere = nullptr;
void PrimaDiScrivere(ControlloScrittura controllo) { g_primaDiScrivere = controllo; }

quint64 ErroriMotore() { return g_erroriMotore; }

// The low byte of codice, the primary result code, picks the case; extended codes are on for every
// connection ApriConnessione opens, so a constraint failure arrives as, e.g.,
// SQLITE_CONSTRAINT_UNIQUE, which has SQLITE_CONSTRAINT as its low byte and maps to Duplicato.
int NumeroErrore(int codice, const QString& messaggio)
{
    // SQL errors and constraint violations come from the program's own statements and data, not
    // from the engine or the file, so they are left out of the count.
    if ((codice & 0xff) != SQLITE_ERROR && (codice & 0xff) != SQLITE_CONSTRAINT)
        ++g_erroriMotore;
    switch (codice & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Err::InUso;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Err::Danneggiato;
    case SQLITE_CANTOPEN:
        return Err::PercorsoInvalido;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Err::NonScrivibile;
    case SQLITE_FULL:
        return Err::DiscoPieno;
    case SQLITE_CONSTRAINT:
        // A NOT NULL, CHECK or foreign-key violation shares the primary code but none of these two
        // extended codes, and becomes Generico.
        if (codice == SQLITE_CONSTRAINT_UNIQUE || codice == SQLITE_CONSTRAINT_PRIMARYKEY)
            return Err::Duplicato;
        return Err::Generico;
    case SQLITE_ERROR:
        // SQLITE_ERROR covers many schema errors; only the engine's message text tells them apart,
        // so these prefixes must match the engine's wording exactly.
        if (messaggio.startsWith("duplicate column name"))
            return Err::ColonnaEsiste;
        if (messaggio.startsWith("table ") && messaggio.endsWith("already exists"))
            return Err::TabellaEsiste;
        if (messaggio.startsWith("no such table"))
            return Err::TabellaMancante;
        if (messaggio.startsWith("no such column"))
            return Err::ElementoMancante;
        return Err::Generico;
    default:
        return Err::Generico;
    }
}

// Returns a message when path is a regular file with more than one hard link, else an empty
// string, also when stat fails or the path is not a regular file; Apri refuses a file for which a
// message comes back.
QString AltriNomi(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1)
        return QString();
    return QString("%1: the file has %2 names (hard links); keep one and make the others symbolic links")
        .arg(path)
        .arg(qulonglong(st.st_nlink));
}

// A name already registered, compared byte for byte, gets the new function in place; otherwise it
// is appended.
void RegistraCollazione(const char* nome, FunzioneCollazione funzione)
{
    for (auto& c : Collazioni())
        if (c.first == nome) {
            c.second = funzione;
            return;
        }
    Collazioni().emplace_back(QByteArray(nome), funzione);
}

namespace {
// A text bound as the bytes it was stored with.
struct TestoMemorizzato {
    // The raw bytes of a stored TEXT value; Lega binds them back unchanged, so a key read as
    // stored compares equal to the value the index holds instead of going through a QVariant
    // conversion.
    QByteArray byte;
};
} // namespace

// Binds valori to parameters numbered from primo: null to NULL, TestoMemorizzato to its bytes,
// QDate to yyyy-MM-dd text (the form Colonna parses back), the integer types and Bool to a 64-bit
// integer, Double to a real, QByteArray to a blob and anything else to its string as UTF-8.
// SQLITE_TRANSIENT makes the engine copy each buffer, needed because each local QByteArray dies at
// the end of its branch.
void Lega(sqlite3_stmt* st, const QVariantList& valori, int primo)
{
    for (int i = 0; i < valori.size(); ++i) {
        const QVariant& v = valori[i];
        const int n = primo + i;
        if (v.isNull()) {
            sqlite3_bind_null(st, n);
            continue;
        }
        // Checked before the switch: a user type has no case there and would otherwise reach the
        // default branch and be bound through toString.
        if (v.metaType() == QMetaType::fromType<TestoMemorizzato>()) {
            const QByteArray t = v.value<TestoMemorizzato>().byte;
            sqlite3_bind_text(st, n, t.constData(), t.size(), SQLITE_TRANSIENT);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QDate: {
            const QByteArray t = v.toDate().toString("yyyy-MM-dd").toLatin1();
            sqlite3_bind_text(st, n, t.constData(), t.size(), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Bool:
            sqlite3_bind_int64(st, n, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(st, n, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, n, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, n, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
        }
    }
}

// Reads column i as stored: TEXT becomes a TestoMemorizzato with its exact bytes, every other
// storage class goes through Colonna with Altro; Carica keeps index key fields this way so the
// next keyset query compares against the same values the index holds.
QVariant ValoreMemorizzato(sqlite3_stmt* st, int i)
{
    if (sqlite3_column_type(st, i) != SQLITE_TEXT)
        return Colonna(st, i, TipoCampo::Altro);
    return QVariant::fromValue(TestoMemorizzato{QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                           sqlite3_column_bytes(st, i))});
}

// NULL always gives an invalid QVariant. A declared tipo forces the conversion: Intero reads the
// 64-bit value and narrows it to int, Testo reads text, Data parses yyyy-MM-dd and gives an
// invalid QVariant for any text that is not a valid date. Altro follows the storage class: integer
// as qlonglong, real as double, blob as bytes, text as QString.
QVariant Colonna(sqlite3_stmt* st, int i, TipoCampo tipo)
{
    const int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL)
        return QVariant();
    // sqlite3_column_text turns a non-text value into text, so a number stored in a Testo field
    // reads as its decimal digits.
    auto testo = [&] {
        const QByteArrayView b(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
        // A text that begins with U+FEFF keeps it: the decoder takes it for a byte-order mark.
        if (b.startsWith("\xEF\xBB\xBF"))
            return QChar(0xFEFF) + QString::fromUtf8(b.sliced(3));
        return QString::fromUtf8(b);
    };
    switch (tipo) {
    case TipoCampo::Intero:
        return QVariant(static_cast<int>(sqlite3_column_int64(st, i)));
    case TipoCampo::Testo:
        return QVariant(testo());
    case TipoCampo::Data: {
        const QDate d = QDate::fromString(testo(), "yyyy-MM-dd");
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case TipoCampo::Altro:
        break;
    }
    // Reached only for Altro, where the stored class decides.
    switch (t) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                   sqlite3_column_bytes(st, i)));
    default:
        return QVariant(testo());
    }
}

// ---------------------------------------------------------------------------------------
// Database

Database::~Database() { Chiudi(); }

// Opens with the given flags plus URI names; on failure closes whatever handle the engine returned
// and throws the engine's message. On success, extended result codes let NumeroErrore tell
// Duplicato apart, a busy timeout of 0 makes a locked file fail at once with InUso instead of
// waiting, and every registered collation is installed.
sqlite3* Database::ApriConnessione(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString("open failed");
        sqlite3_close_v2(db);
        throw ErroreDb(NumeroErrore(rc, msg), msg);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 0);
    for (const auto& c : Collazioni())
        sqlite3_create_collation_v2(db, c.first.constData(), SQLITE_UTF8, nullptr, c.second, nullptr);
    return db;
}

void Database::Configura(bool esclusivo, bool solaLettura)
{
    // A rollback journal with the directory synced after every commit: each write is one
    // atomic transaction that survives a crash or a power cut once Update has returned,
    // and the main file alone always holds every committed record.
    if (esclusivo)
        Esegui("PRAGMA locking_mode=EXCLUSIVE");
    // The engine checks cell sizes as it reads pages, so a damaged page is reported as corruption
    // (Danneggiato) when it is read.
    Esegui("PRAGMA cell_size_check=ON");
    if (!solaLettura) {
        // journal_mode answers with the resulting mode as one row; Valore reads it and it is
        // discarded.
        Valore("PRAGMA journal_mode=DELETE");
        Esegui("PRAGMA synchronous=EXTRA");
        // Deleted rows and freed pages are overwritten, so a repair that reads the file page
        // by page never brings a deleted record back.
        Esegui("PRAGMA secure_delete=ON");
    }
    if (esclusivo && !solaLettura) {
        // Take the write lock now and keep it until the database is closed.
        Esegui("BEGIN EXCLUSIVE");
        Esegui("COMMIT");
    }
    // Reading the schema here makes the engine read the file now, so a file that is not a database
    // or is held by another program fails inside Apri or Crea rather than at the first later call.
    Valore("SELECT count(*) FROM sqlite_master");
    m_configurato = true;
}

// Throws FileNonTrovato when the path is missing and PercorsoInvalido when the file has other hard
// links, checked before the engine opens it and again after; esclusivo keeps the connection's lock
// until Chiudi.
std::unique_ptr<Database> Database::Apri(const QString& path, bool esclusivo, bool solaLettura)
{
    const QFileInfo fi(path);
    // exists() follows links, so a link that leads nowhere counts as missing.
    if (!fi.exists())
        throw ErroreDb(Err::FileNonTrovato, "file not found: " + path);
    auto unNome = [&] {
        if (const QString perche = AltriNomi(path); !perche.isEmpty())
            throw ErroreDb(Err::PercorsoInvalido, perche);
    };
    unNome();
    // Held by unique_ptr so that a throw from ApriConnessione's check or Configura destroys the
    // object, and its destructor closes the connection.
    std::unique_ptr<Database> d(new Database());
    d->m_path = path;
    d->m_db = ApriConnessione(path, solaLettura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    // Again now the engine has the file open and has read nothing yet (a link made meanwhile).
    unNome();
    d->Configura(esclusivo, solaLettura);
    return d;
}

namespace {
// The folders whose turn this program holds, with how often it took each.
QHash<QString, int>& TurniTenuti()
{
    // Keyed by absolute folder path; the count is the number of live TurnoCartella objects for
    // that folder in this process.
    static QHash<QString, int> tenuti;
    return tenuti;
}
} // namespace

// Takes an exclusive flock on the folder so one process at a time creates files there; a nested
// turn in this process only raises the count, since a second descriptor's flock would conflict
// with the one already held.
TurnoCartella::TurnoCartella(const QString& cartella)
    : m_cartella(QFileInfo(cartella).absoluteFilePath())
{
    if (TurniTenuti().value(m_cartella) > 0) {
        ++TurniTenuti()[m_cartella];
        return;
    }
    m_fd = ::open(QFile::encodeName(m_cartella).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Retries while the lock is busy: a failed attempt at prova 0 to 99 sleeps 100 ms, the one at
    // prova 100 throws, so another program gets about 10 s (101 attempts) before InUso.
    for (int prova = 0; m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; ++prova) {
        if (prova == 100) {
            ::close(m_fd);
            throw ErroreDb(Err::InUso, "another program is making files in " + m_cartella);
        }
        ::usleep(100 * 1000);
    }
    ++TurniTenuti()[m_cartella];
}

// Only the last holder of the folder closes the descriptor, which releases the flock.
TurnoCartella::~TurnoCartella()
{
    if (--TurniTenuti()[m_cartella] == 0) {
        TurniTenuti().remove(m_cartella);
        if (m_fd >= 0)
            ::close(m_fd);
    }
}

std::unique_ptr<Database> Database::Crea(const QString& path, const std::function<void(Database&)>& schema)
{
    // Programs that create the same file at once take turns: each finds the file the one before
    // made, and the temporary name is one creator's at a time, so the next attempt removes what
    // a creator cut short left there.
    const TurnoCartella turno(QFileInfo(path).absolutePath());

    // exists() is false for a link that leads nowhere, so the link itself is checked too; the
    // creation never writes through a link.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw ErroreDb(Err::DatabaseEsiste, "database already exists: " + path);
    // Built under a temporary name and renamed into place complete: a crash never leaves a
    // half-made file under the real name, and the file never has two names.
    const QString temp = path + ".NUOVO";
    const QByteArray t = QFile::encodeName(temp), p = QFile::encodeName(path);
    // The work file and its journal: a journal left there would be played back into the new
    // file, so one that cannot go stops the creation.
    auto rimuovi = [&] {
        // Returns the first error other than ENOENT, 0 when both the work file and its journal are
        // gone or were never there.
        int errore = ::unlink(t.constData()) == 0 || errno == ENOENT ? 0 : errno;
        if (::unlink((t + "-journal").constData()) != 0 && errno != ENOENT && errore == 0)
            errore = errno;
        return errore;
    };
    // Made here first, so that a folder that takes no file is told with the system's reason.
    int e = rimuovi();
    // O_EXCL creates the work file fresh and empty; the engine then opens that file with CREATE
    // and writes the database into it.
    if (const int fd = e == 0 ? ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1; fd >= 0)
        ::close(fd);
    else
        e = e != 0 ? e : errno;
    if (e != 0)
        throw ErroreDb(Err::PercorsoInvalido, "cannot create " + path + ": " + temp + ": " + QString::fromLocal8Bit(std::strerror(e)));
    {
        // The block ends the Database object, and so its connection, before the rename.
        std::unique_ptr<Database> d(new Database());
        d->m_path = temp;
        try {
            d->m_db = ApriConnessione(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // Not exclusive, so nothing holds the file after Chiudi; the schema runs inside one
            // BEGIN IMMEDIATE transaction, so its tables are committed together or not at all.
            d->Configura(false, false);
            d->Inizia();
            if (schema)
                schema(*d);
            d->Conferma();
            d->Chiudi();
        } catch (...) {
            d->Chiudi();
            // The work file and its journal go whatever failed, and the original exception goes on
            // to the caller.
            rimuovi();
            throw;
        }
    }
    // Never over a file that is there, for a program that could not take its turn: a rename
    // that does not replace; where the file system has none, a rename after the same check.
    if (::renameat2(AT_FDCWD, t.constData(), AT_FDCWD, p.constData(), RENAME_NOREPLACE) != 0) {
        // renameat2 with RENAME_NOREPLACE fails with EEXIST when the name is taken; EINVAL, ENOSYS
        // or EOPNOTSUPP mean the file system or kernel lacks it.
        e = errno;
        if ((e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            e = ::rename(t.constData(), p.constData()) == 0 ? 0 : errno;
        if (e != 0) {
            rimuovi();
            // A name taken by then means another creator finished first, reported as
            // DatabaseEsiste rather than as a path error.
            if (e == EEXIST || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                throw ErroreDb(Err::DatabaseEsiste, "database already exists: " + path);
            throw ErroreDb(Err::PercorsoInvalido, "cannot create " + path + ": " + QString::fromLocal8Bit(std::strerror(e)));
        }
    }
    // The folder is synced so the new name survives a crash before the reopen below.
    SyncCartella(path);
    // Reopened under its real name, exclusive and writable, so the caller receives the file
    // already locked.
    return Apri(path, true, false);
}

// Statements are cached per connection by exact SQL text; a cached one is reset and unbound before
// reuse, so a caller must be done with a statement before asking for the same text again. The
// cache lives until Chiudi finalizes it.
sqlite3_stmt* Database::Prepara(const QString& sql)
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "database closed");
    for (auto& s : m_statement)
        if (s.first == sql) {
            sqlite3_reset(s.second);
            sqlite3_clear_bindings(s.second);
            return s.second;
        }
    sqlite3_stmt* st = nullptr;
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, u.constData(), u.size(), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
        Fallisci(rc);
    m_statement.emplace_back(sql, st);
    return st;
}

// Never returns: throws with the connection's latest error message, mapped by NumeroErrore.
void Database::Fallisci(int rc)
{
    const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    throw ErroreDb(NumeroErrore(rc, msg), msg);
}

// Pages written to the database file are counted by the engine (never for an empty transaction,
// such as the one that takes the write lock); the count is read, and cleared, only outside a
// transaction, so it covers every write since the last one reported. What the opening's own
// settings wrote is cleared unreported: those are not the program's writes.
void Database::DopoScrittura()
{
    // Inside a transaction nothing is read, so the pages of all its statements are reported once,
    // after the commit or rollback.
    if (!m_db || !sqlite3_get_autocommit(m_db))
        return;
    int scritte = 0, massimo = 0;
    if (sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_WRITE, &scritte, &massimo, 1) == SQLITE_OK && scritte > 0 &&
        m_configurato && g_quandoScritto)
        g_quandoScritto(*this);
}

// True when the engine reports that its file was moved or unlinked, or when m_path now names
// another device or inode than the file the engine resolved, or when either stat fails; false when
// closed or when the file control fails.
bool Database::FileSpostato() const
{
    int spostato = 0;
    if (!m_db || sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &spostato) != SQLITE_OK)
        return false;
    if (spostato)
        return true;
    // The engine looks at the name it resolved its links to; the name given may be a link made
    // to lead to another file since.
    const char* risolto = sqlite3_db_filename(m_db, "main");
    struct stat dato {}, aperto {};
    return !risolto || ::stat(m_path.toUtf8().constData(), &dato) != 0 || ::stat(risolto, &aperto) != 0 ||
           dato.st_dev != aperto.st_dev || dato.st_ino != aperto.st_ino;
}

// Outside a transaction, the first statement that may write (any statement run as text, a
// prepared one that is not read-only, the start of a write transaction) is shown first to
// whoever must look at the file before the program writes to it.
// The opening's own settings are not writes of the program; a read-only connection makes none.
void Database::PrimaScrittura()
{
    // sqlite3_db_readonly returns 0 only for a writable main database, so read-only connections
    // never call the hook.
    if (g_primaDiScrivere && m_db && m_configurato && sqlite3_get_autocommit(m_db)
        && sqlite3_db_readonly(m_db, "main") == 0)
        g_primaDiScrivere(*this);
}

// Frees the connection's page cache first so quick_check reads every page from the file and not
// from cached copies; true only when the check answers exactly "ok".
bool Database::IntegroSulDisco()
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "database closed");
    sqlite3_db_release_memory(m_db);
    return Valore("PRAGMA quick_check").toString() == QLatin1String("ok");
}

// Without parameters the text goes to sqlite3_exec, which runs several statements and cannot be
// checked for read-only, so PrimaScrittura always runs; with parameters it is one cached
// statement, stepped to the end with its rows dropped, and the hook runs only when the statement
// may write. DopoScrittura runs before any throw, so a failed statement's written pages are still
// reported.
void Database::Esegui(const QString& sql, const QVariantList& parametri)
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "database closed");
    if (parametri.isEmpty()) {
        PrimaScrittura();
        char* errore = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &errore);
        DopoScrittura();
        if (rc != SQLITE_OK) {
            const QString msg = QString::fromUtf8(errore ? errore : sqlite3_errmsg(m_db));
            sqlite3_free(errore);
            throw ErroreDb(NumeroErrore(sqlite3_extended_errcode(m_db), msg), msg);
        }
        return;
    }
    sqlite3_stmt* st = Prepara(sql);
    if (!sqlite3_stmt_readonly(st))
        PrimaScrittura();
    Lega(st, parametri);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_reset(st);
    DopoScrittura();
    if (rc != SQLITE_DONE)
        Fallisci(rc);
}

// Returns the first column of the first row, or an invalid QVariant when there is none; later rows
// are never read, since the reset ends the statement.
QVariant Database::Valore(const QString& sql, const QVariantList& parametri)
{
    sqlite3_stmt* st = Prepara(sql);
    if (!sqlite3_stmt_readonly(st))
        PrimaScrittura();
    Lega(st, parametri);
    const int rc = sqlite3_step(st);
    QVariant v;
    if (rc == SQLITE_ROW)
        v = Colonna(st, 0, TipoCampo::Altro);
    sqlite3_reset(st);
    DopoScrittura();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fallisci(rc);
    return v;
}

// IMMEDIATE takes the write lock at BEGIN, so with a busy timeout of 0 a conflicting writer fails
// at Inizia with InUso rather than halfway through.
void Database::Inizia() { Esegui("BEGIN IMMEDIATE"); }
void Database::Conferma() { Esegui("COMMIT"); }
// Does nothing outside a transaction; the rollback's own result is not checked.
void Database::Annulla()
{
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        DopoScrittura();
    }
}
bool Database::InTransazione() const { return m_db && !sqlite3_get_autocommit(m_db); }

// Matches the name case-insensitively and counts tables only, not views.
bool Database::EsisteTabella(const QString& tabella)
{
    return Valore("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE",
                  {tabella}).toInt() > 0;
}

// Fields in declaration order, with the hidden key column left out by a case-insensitive match and
// each type mapped by Definizione.
QList<DefCampo> Database::Campi(const QString& tabella)
{
    QList<DefCampo> campi;
    sqlite3_stmt* st = Prepara("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
    Lega(st, {tabella});
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString nome = Colonna(st, 0, TipoCampo::Testo).toString();
        if (nome.compare(ChiaveNascosta, Qt::CaseInsensitive) != 0)
            campi.append(Definizione(nome, Colonna(st, 1, TipoCampo::Testo).toString()));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        Fallisci(rc);
    return campi;
}

// Only indexes with SQL text: those the engine makes itself for UNIQUE or PRIMARY KEY constraints
// have none and are left out; the order is that of creation.
QStringList Database::Indici(const QString& tabella)
{
    QStringList nomi;
    sqlite3_stmt* st = Prepara("SELECT name FROM sqlite_master WHERE type='index' AND "
                               "tbl_name=? COLLATE NOCASE AND sql IS NOT NULL ORDER BY rowid");
    Lega(st, {tabella});
    while (sqlite3_step(st) == SQLITE_ROW)
        nomi.append(Colonna(st, 0, TipoCampo::Testo).toString());
    sqlite3_reset(st);
    return nomi;
}

// The table must exist; the new recordset starts on its first row in hidden-key order, since no
// index is set yet.
std::unique_ptr<Recordset> Database::ApriTabella(const QString& tabella)
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "database closed");
    if (!EsisteTabella(tabella))
        throw ErroreDb(Err::TabellaMancante, "no such table: " + tabella);
    std::unique_ptr<Recordset> r(new Recordset(this, tabella));
    r->MoveFirst();
    return r;
}

std::unique_ptr<Snapshot> Database::ApriSnapshot(const QString& sql, const QVariantList& parametri)
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "database closed");
    return std::unique_ptr<Snapshot>(new Snapshot(this, sql, parametri));
}

// Detaches every recordset (their later calls throw OggettoChiuso) and finalizes the snapshots'
// and the cache's statements before closing, so the close leaves nothing behind; a second call
// does nothing.
void Database::Chiudi()
{
    if (!m_db)
        return;
    for (Recordset* r : m_recordset)
        r->m_db = nullptr;
    m_recordset.clear();
    for (Snapshot* s : m_snapshot) {
        sqlite3_finalize(s->m_st);
        s->m_st = nullptr;
        s->m_db = nullptr;
    }
    m_snapshot.clear();
    for (auto& s : m_statement)
        sqlite3_finalize(s.second);
    m_statement.clear();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// ---------------------------------------------------------------------------------------
// Recordset

Recordset::Recordset(Database* db, const QString& tabella)
    : m_db(db)
    , m_tabella(tabella)
{
    // The field list and index names are read once here; schema changes made afterwards are not
    // seen by this recordset.
    m_campi = db->Campi(tabella);
    m_nomiIndici = db->Indici(tabella);
    db->m_recordset.append(this);
}

Recordset::~Recordset() { Chiudi(); }

// Removes itself from its database's list; a second call, or a call after the database closed,
// does nothing.
void Recordset::Chiudi()
{
    if (m_db)
        m_db->m_recordset.removeAll(this);
    m_db = nullptr;
}

void Recordset::Controlla() const
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "recordset closed");
}

// Checked in this order: closed, then deleted by Delete, then no current row.
void Recordset::RichiediCorrente() const
{
    Controlla();
    if (m_cancellato)
        throw ErroreDb(Err::RecordCancellato, "record is deleted");
    if (!m_haCorrente)
        throw ErroreDb(Err::NonCorrente, "no current record");
}

// Case-insensitive linear search; an unknown name throws ElementoMancante.
int Recordset::IndiceCampo(const QString& campo) const
{
    for (int i = 0; i < m_campi.size(); ++i)
        if (m_campi[i].nome.compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    throw ErroreDb(Err::ElementoMancante, "item not found: " + campo);
}

// An empty name leaves no key fields, so rows follow the hidden key alone; otherwise the index is
// matched case-insensitively and its fields are read in seqno order. Invalida drops the
// read-ahead, since it was in the old order.
void Recordset::ImpostaIndice(const QString& nome)
{
    Controlla();
    QList<int> chiave;
    QString trovato;
    if (!nome.isEmpty()) {
        for (const QString& n : m_nomiIndici)
            if (n.compare(nome, Qt::CaseInsensitive) == 0)
                trovato = n;
        if (trovato.isEmpty())
            throw ErroreDb(Err::ElementoMancante, "no such index: " + nome);
        sqlite3_stmt* st = m_db->Prepara("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        Lega(st, {trovato});
        while (sqlite3_step(st) == SQLITE_ROW)
            chiave.append(IndiceCampo(Colonna(st, 0, TipoCampo::Testo).toString()));
        sqlite3_reset(st);
    }
    m_indice = trovato;
    m_chiaveCampi = chiave;
    Invalida();
    // The current row's keys of the new index, as stored, for the walk that goes on from it.
    if (m_haCorrente) {
        std::vector<Riga> r;
        // The current row is reloaded by its hidden key to get its key values as stored for the
        // new index.
        Carica(QString(ChiaveNascosta) + " = ?", {m_corrente.id}, false, 1, r);
        if (!r.empty())
            m_corrente.chiave = std::move(r.front().chiave);
        else
            m_corrente.chiave.clear();
    }
}

// The hidden key comes first, so Carica reads the id at column 0 and field i at column i + 1.
QString Recordset::Elenco() const
{
    QString s = ChiaveNascosta;
    for (const DefCampo& c : m_campi)
        s += ", " + Virgolette(c.nome);
    return s;
}

// Key fields, then the hidden key as a tiebreaker that makes the order total; an index on (A, B)
// gives "A", "B", then the hidden key, each with DESC when discendente.
QString Recordset::Ordine(bool discendente) const
{
    const QString verso = discendente ? " DESC" : "";
    QString s;
    for (int i : m_chiaveCampi)
        s += Virgolette(m_campi[i].nome) + verso + ", ";
    return s + ChiaveNascosta + verso;
}

// Uses the stored key values when they are complete (also when both are empty, with no index);
// after Update clears them, takes the written values from the row.
QVariantList Recordset::Chiave(const Riga& r) const
{
    if (r.chiave.size() == m_chiaveCampi.size())
        return r.chiave;
    QVariantList k;
    for (int i : m_chiaveCampi)
        k.append(r.valori[i]);
    return k;
}

// Appends to righe without clearing, so Dopo can gather one batch over several queries; the LIMIT
// is bound as the parameter after those of dove, and each distinct filter text is prepared once
// and then reused from the cache.
void Recordset::Carica(const QString& dove, const QVariantList& parametri, bool discendente, int limite,
                       std::vector<Riga>& righe)
{
    Controlla();
    const QString sql = "SELECT " + Elenco() + " FROM " + Virgolette(m_tabella) + " WHERE " + dove +
                        " ORDER BY " + Ordine(discendente) + " LIMIT ?";
    sqlite3_stmt* st = m_db->Prepara(sql);
    Lega(st, parametri);
    sqlite3_bind_int(st, parametri.size() + 1, limite);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Riga r;
        r.id = sqlite3_column_int64(st, 0);
        r.valori.reserve(m_campi.size());
        r.chiave.resize(m_chiaveCampi.size());
        for (int i = 0; i < m_campi.size(); ++i) {
            // A key field as stored first: reading a value as another type converts it.
            const int k = m_chiaveCampi.indexOf(i);
            if (k >= 0)
                r.chiave[k] = ValoreMemorizzato(st, i + 1);
            r.valori.append(Colonna(st, i + 1, m_campi[i].tipo));
        }
        righe.push_back(std::move(r));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        m_db->Fallisci(rc);
}

// Rows strictly after (chiave, id) in the order of the current index, NULL keys first.
// Split into ranges that each follow the index, so every query is one index seek.
void Recordset::Dopo(const QVariantList& chiave, qint64 id, int limite, std::vector<Riga>& righe)
{
    const int n = m_chiaveCampi.size();
    auto prefisso = [&](int quanti, QString& dove, QVariantList& par) {
        for (int j = 0; j < quanti; ++j) {
            const QString c = Virgolette(m_campi[m_chiaveCampi[j]].nome);
            if (chiave[j].isNull()) {
                dove += c + " IS NULL AND ";
            } else {
                dove += c + " = ? AND ";
                par.append(chiave[j]);
            }
        }
    };
    {
        QString dove;
        QVariantList par;
        prefisso(n, dove, par);
        dove += QString(ChiaveNascosta) + " > ?";
        par.append(id);
        Carica(dove, par, false, limite, righe);
    }
    // E.g. index (A, B), current key (5, 'x'), id 40: first A = 5 AND B = 'x' AND id > 40, then A
    // = 5 AND B > 'x', then A > 5, each only while the batch is short; a NULL key part uses IS NOT
    // NULL instead, since NULLs sort first.
    for (int i = n - 1; i >= 0 && static_cast<int>(righe.size()) < limite; --i) {
        QString dove;
        QVariantList par;
        prefisso(i, dove, par);
        const QString c = Virgolette(m_campi[m_chiaveCampi[i]].nome);
        if (chiave[i].isNull()) {
            dove += c + " IS NOT NULL";
        } else {
            dove += c + " > ?";
            par.append(chiave[i]);
        }
        Carica(dove, par, false, limite - static_cast<int>(righe.size()), righe);
    }
}

// Drops the read-ahead batch, restarts its size at 8 and clears the deleted mark.
void Recordset::Invalida()
{
    m_avanti.clear();
    m_posAvanti = 0;
    m_lotto = 8;
    m_cancellato = false;
}

// Makes the first row current; with none, m_haCorrente goes false and BOF/EOF are left to the
// caller.
void Recordset::Posiziona(std::vector<Riga>& righe)
{
    if (righe.empty()) {
        m_haCorrente = false;
        return;
    }
    m_corrente = std::move(righe.front());
    m_haCorrente = true;
    m_bof = m_eof = false;
}

// Any pending AddNew or Edit is dropped; the filter "1" takes every row, and an empty table leaves
// the recordset at both BOF and EOF.
void Recordset::MoveFirst()
{
    Controlla();
    CancelUpdate();
    Invalida();
    std::vector<Riga> r;
    Carica("1", {}, false, 1, r);
    Posiziona(r);
    if (!m_haCorrente)
        m_bof = m_eof = true;
}

void Recordset::MoveLast()
{
    Controlla();
    CancelUpdate();
    Invalida();
    std::vector<Riga> r;
    Carica("1", {}, true, 1, r);
    Posiziona(r);
    if (!m_haCorrente)
        m_bof = m_eof = true;
}

// Allowed on a current row or right after Delete, whose row is still in m_corrente so the walk
// goes on after its key and id. A used-up batch is refilled with sizes 8, 32, 128, then 512 from
// then on.
void Recordset::MoveNext()
{
    Controlla();
    if (m_eof || (!m_haCorrente && !m_cancellato))
        throw ErroreDb(Err::NonCorrente, "no current record");
    CancelUpdate();
    if (m_posAvanti >= m_avanti.size()) {
        const bool cancellato = m_cancellato;
        std::vector<Riga> r;
        Dopo(Chiave(m_corrente), m_corrente.id, m_lotto, r);
        m_avanti = std::move(r);
        m_posAvanti = 0;
        m_lotto = std::min(m_lotto * 4, 512);
        m_cancellato = cancellato;
    }
    m_cancellato = false;
    // No row after the current one: EOF with no current record.
    if (m_posAvanti >= m_avanti.size()) {
        m_haCorrente = false;
        m_eof = true;
        m_avanti.clear();
        m_posAvanti = 0;
        return;
    }
    m_corrente = std::move(m_avanti[m_posAvanti++]);
    m_haCorrente = true;
    m_bof = false;
}

// Only "=" and ">=" on the current index. "=" takes the first row whose leading key fields equal
// valori, a NULL matching IS NULL, so fewer values match a prefix. ">=" tries from the longest
// prefix down, e.g. key (A, B), values (5, 'x'): A = 5 AND B >= 'x', then A > 5. No match sets
// NoMatch and EOF.
void Recordset::Seek(const QString& operatore, const QVariantList& valori)
{
    Controlla();
    if (m_chiaveCampi.isEmpty())
        throw ErroreDb(Err::SenzaIndice, "operation invalid without a current index");
    const bool uguale = operatore.trimmed() == "=";
    if (!uguale && operatore.trimmed() != ">=")
        throw ErroreDb(Err::Generico, "unsupported seek operator " + operatore);
    CancelUpdate();
    Invalida();
    const int m = std::min<int>(valori.size(), m_chiaveCampi.size());
    auto prefisso = [&](int quanti, QString& dove, QVariantList& par) {
        for (int j = 0; j < quanti; ++j) {
            const QString c = Virgolette(m_campi[m_chiaveCampi[j]].nome);
            if (valori[j].isNull()) {
                dove += c + " IS NULL AND ";
            } else {
                dove += c + " = ? AND ";
                par.append(valori[j]);
            }
        }
    };
    std::vector<Riga> r;
    if (uguale) {
        QString dove;
        QVariantList par;
        prefisso(m, dove, par);
        Carica(dove + "1", par, false, 1, r);
    } else {
        for (int i = m - 1; i >= 0 && r.empty(); --i) {
            QString dove;
            QVariantList par;
            prefisso(i, dove, par);
            const QString c = Virgolette(m_campi[m_chiaveCampi[i]].nome);
            if (i == m - 1) {
                if (valori[i].isNull()) {
                    dove += "1";
                } else {
                    dove += c + " >= ?";
                    par.append(valori[i]);
                }
            } else if (valori[i].isNull()) {
                dove += c + " IS NOT NULL";
            } else {
                dove += c + " > ?";
                par.append(valori[i]);
            }
            Carica(dove, par, false, 1, r);
        }
    }
    Posiziona(r);
    m_noMatch = !m_haCorrente;
    if (m_noMatch)
        m_eof = true;
}

// While AddNew or Edit is pending the value comes from the buffer and no current row is needed;
// otherwise from the current row.
QVariant Recordset::Valore(const QString& campo) const
{
    Controlla();
    const int i = IndiceCampo(campo);
    if (m_modo != Modo::Nessuno)
        return m_pendenti[i];
    RichiediCorrente();
    return m_corrente.valori[i];
}

// Checks the value against the field's declared type, storing it only in the buffer until Update.
// Intero takes a number or a trimmed numeric string within -32768 to 32767, e.g. "40000" gives
// Overflow and "12a" TipoErrato; Testo counts QString characters against dimensione; Data takes a
// QDate, a QDateTime's date or yyyy-MM-dd text. A null value stores NULL in any field.
void Recordset::Imposta(const QString& campo, const QVariant& valore)
{
    Controlla();
    const int i = IndiceCampo(campo);
    if (m_modo == Modo::Nessuno)
        throw ErroreDb(Err::NessunUpdate, "Update or CancelUpdate without AddNew or Edit");
    const DefCampo& d = m_campi[i];
    if (valore.isNull()) {
        m_pendenti[i] = QVariant();
        return;
    }
    switch (d.tipo) {
    case TipoCampo::Intero: {
        bool ok = false;
        const qlonglong n = valore.typeId() == QMetaType::QString ? valore.toString().trimmed().toLongLong(&ok)
                                                                  : valore.toLongLong(&ok);
        // A date is refused as a number even where it converts.
        if (!ok || valore.typeId() == QMetaType::QDate)
            throw ErroreDb(Err::TipoErrato, "data type conversion error: " + d.nome);
        if (n < -32768 || n > 32767)
            throw ErroreDb(Err::Overflow, "numeric field overflow: " + d.nome);
        m_pendenti[i] = static_cast<int>(n);
        return;
    }
    case TipoCampo::Testo: {
        const QString t = valore.toString();
        if (d.dimensione > 0 && t.size() > d.dimensione)
            throw ErroreDb(Err::CampoTroppoPiccolo, "field too small for the data: " + d.nome);
        m_pendenti[i] = t;
        return;
    }
    case TipoCampo::Data: {
        QDate data;
        if (valore.typeId() == QMetaType::QDate)
            data = valore.toDate();
        else if (valore.typeId() == QMetaType::QDateTime)
            data = valore.toDateTime().date();
        else if (valore.typeId() == QMetaType::QString)
            data = QDate::fromString(valore.toString(), "yyyy-MM-dd");
        if (!data.isValid())
            throw ErroreDb(Err::TipoErrato, "data type conversion error: " + d.nome);
        m_pendenti[i] = data;
        return;
    }
    case TipoCampo::Altro:
        m_pendenti[i] = valore;
        return;
    }
}

// One NULL per field; the current row stays as it was.
void Recordset::AddNew()
{
    Controlla();
    m_pendenti.clear();
    for (int i = 0; i < m_campi.size(); ++i)
        m_pendenti.append(QVariant());
    m_modo = Modo::Nuovo;
}

// Starts from the current row's values, so fields left unset are written back unchanged.
void Recordset::Edit()
{
    RichiediCorrente();
    m_pendenti = m_corrente.valori;
    m_modo = Modo::Modifica;
}

void Recordset::CancelUpdate()
{
    m_modo = Modo::Nessuno;
    m_pendenti.clear();
}

// The buffer is taken and the mode cleared before writing, so a failed write leaves nothing
// pending and the caller must AddNew or Edit again. An insert names every field and leaves the
// hidden key to the engine; an edit rewrites every field of the row with the current hidden key.
// The read-ahead is dropped because the written row may have moved in the index order.
void Recordset::Update()
{
    Controlla();
    if (m_modo == Modo::Nessuno)
        throw ErroreDb(Err::NessunUpdate, "Update or CancelUpdate without AddNew or Edit");
    const Modo modo = m_modo;
    const QVariantList valori = m_pendenti;
    CancelUpdate();
    QString sql;
    QVariantList par = valori;
    if (modo == Modo::Nuovo) {
        QString nomi, segni;
        for (int i = 0; i < m_campi.size(); ++i) {
            nomi += (i ? ", " : "") + Virgolette(m_campi[i].nome);
            segni += i ? ", ?" : "?";
        }
        sql = "INSERT INTO " + Virgolette(m_tabella) + " (" + nomi + ") VALUES (" + segni + ")";
    } else {
        QString set;
        for (int i = 0; i < m_campi.size(); ++i)
            set += (i ? ", " : "") + Virgolette(m_campi[i].nome) + " = ?";
        sql = "UPDATE " + Virgolette(m_tabella) + " SET " + set + " WHERE " + ChiaveNascosta + " = ?";
        // The hidden key binds to the last "?", after the field values.
        par.append(m_corrente.id);
    }
    // One statement outside an explicit transaction is one atomic, synced transaction.
    m_db->Esegui(sql, par);
    // An edited row that is no longer there (deleted through another recordset) stored nothing.
    if (modo == Modo::Modifica && sqlite3_changes(m_db->handle()) == 0)
        throw ErroreDb(Err::RecordCancellato, "record is deleted");
    m_avanti.clear();
    m_posAvanti = 0;
    if (modo == Modo::Nuovo) {
        // A new row does not become current; m_ultimo keeps its hidden key.
        m_ultimo = sqlite3_last_insert_rowid(m_db->handle());
    } else {
        m_corrente.valori = valori;
        m_corrente.chiave.clear();   // stored as they are written
        m_ultimo = m_corrente.id;
    }
}

// Deletes by hidden key; m_corrente keeps the row's key and id so MoveNext continues after it,
// while reads throw RecordCancellato.
void Recordset::Delete()
{
    RichiediCorrente();
    CancelUpdate();
    m_db->Esegui(QString("DELETE FROM ") + Virgolette(m_tabella) + " WHERE " + ChiaveNascosta + " = ?",
                 {m_corrente.id});
    m_haCorrente = false;
    m_cancellato = true;
}

// The bookmark is the current row's hidden key, which stays valid across index changes.
Segnalibro Recordset::Bookmark() const
{
    RichiediCorrente();
    return m_corrente.id;
}

// Reloads the row by its hidden key, throwing RecordCancellato when it is gone; the current index
// order is kept for later moves.
void Recordset::ImpostaBookmark(Segnalibro b)
{
    Controlla();
    CancelUpdate();
    Invalida();
    std::vector<Riga> r;
    Carica(QString(ChiaveNascosta) + " = ?", {b}, false, 1, r);
    if (r.empty())
        throw ErroreDb(Err::RecordCancellato, "record is deleted");
    Posiziona(r);
}

// Counts the table's rows whatever the position.
qint64 Recordset::Conta()
{
    Controlla();
    return m_db->Valore("SELECT count(*) FROM " + Virgolette(m_tabella)).toLongLong();
}

// ---------------------------------------------------------------------------------------
// Snapshot

Snapshot::Snapshot(Database* db, const QString& sql, const QVariantList& parametri)
    : m_db(db)
{
    // A statement of its own, not cached, so it can stay open while the database runs other
    // statements.
    const QByteArray u = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db->handle(), u.constData(), u.size(), &m_st, nullptr);
    if (rc != SQLITE_OK)
        db->Fallisci(rc);
    // A statement that may write is refused; it is finalized here because a throwing constructor
    // runs no destructor.
    if (!sqlite3_stmt_readonly(m_st)) {
        sqlite3_finalize(m_st);
        throw ErroreDb(Err::SolaLettura, "a snapshot is read-only");
    }
    Lega(m_st, parametri);
    for (int i = 0; i < sqlite3_column_count(m_st); ++i) {
        m_nomi.append(QString::fromUtf8(sqlite3_column_name(m_st, i)));
        const char* tipo = sqlite3_column_decltype(m_st, i);
        // Expressions have no declared type, so they get an empty one and read by their stored
        // class only if that is DefCampo's default tipo.
        m_tipi.append(Definizione(QString(), QString::fromUtf8(tipo ? tipo : "")).tipo);
    }
    // Registered only after every check, so Database::Chiudi finalizes only snapshots that were
    // fully built.
    db->m_snapshot.append(this);
    m_eof = false;
    // The first row is read at once; an empty result leaves the snapshot at both BOF and EOF.
    Passo();
    m_bof = m_eof;
}

Snapshot::~Snapshot() { Chiudi(); }

// Finalizing a null statement does nothing, so a second call is harmless.
void Snapshot::Chiudi()
{
    if (m_db)
        m_db->m_snapshot.removeAll(this);
    sqlite3_finalize(m_st);
    m_st = nullptr;
    m_db = nullptr;
    m_eof = true;
}

// A row keeps EOF false; the end or an error sets EOF, and an error then throws.
void Snapshot::Passo()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return;
    m_eof = true;
    if (rc != SQLITE_DONE)
        m_db->Fallisci(rc);
}

void Snapshot::MoveNext()
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "snapshot closed");
    if (m_eof)
        throw ErroreDb(Err::NonCorrente, "no current record");
    m_eof = false;
    Passo();
}

// Matches the column name case-insensitively, the first of duplicate names winning, and converts
// by the declared type read when the snapshot was built.
QVariant Snapshot::Valore(const QString& campo) const
{
    if (!m_db)
        throw ErroreDb(Err::OggettoChiuso, "snapshot closed");
    if (m_eof)
        throw ErroreDb(Err::NonCorrente, "no current record");
    for (int i = 0; i < m_nomi.size(); ++i)
        if (m_nomi[i].compare(campo, Qt::CaseInsensitive) == 0)
            return Colonna(m_st, i, m_tipi[i]);
    throw ErroreDb(Err::ElementoMancante, "item not found: " + campo);
}

} // namespace Db
