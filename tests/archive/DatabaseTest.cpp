// The database layer and the archive file: creation, upgrade, exclusive opening, durability
// settings, field checks, index order (and its rebuild under a newer order) and prefix walks,
// bookmarks, error numbers.
#include "ArchiveTestSupport.h"
#include "archive/Collazione.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <stdexcept>
#include <sqlite3.h>

using namespace Archivi;

namespace {

// Fixture for the archive tests. The global Archivio is reset before and after each test, so no
// open file, recordset or flag from one test reaches the next. prog gives the program folder whose
// files the tests read and overwrite through file, leggi and scrivi.
class ArchivioDb : public ::testing::Test {
protected:
    void SetUp() override { Archivio.reset(); }
    void TearDown() override { Archivio.reset(); }
    CartellaProgramma prog;

    // Runs f and turns a thrown Db::ErroreDb into its Numero. A return of 0 means nothing was
    // thrown, so the case tables use 0 for a write that must succeed. Exceptions of any other type
    // are not caught and still fail the test.
    int Errore(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Db::ErroreDb& e) {
            return e.Numero;
        }
        return 0;
    }

    // Switches the recordset to PER_NOME, which stays the current index after the call, then
    // collects every name from first to last. The stop after 1001 names only makes a looping walk
    // end with a list that cannot match what the test expects.
    QStringList NomiInOrdine(Db::Recordset& rs)
    {
        QStringList nomi;
        rs.ImpostaIndice("PER_NOME");
        // A walk that comes back round fails here instead of running on.
        for (rs.MoveFirst(); !rs.EOF_() && nomi.size() <= 1000; rs.MoveNext())
            nomi << rs.Valore("DITTA_NOME").toString();
        return nomi;
    }
};

// A new archive has exactly the 28 columns of CampiClienti, with matching name, type and size, and
// the three indexes in this order. Only the plate index is unique, and the table starts empty.
TEST_F(ArchivioDb, CreatesFolderFileTableAndIndexes)
{
    ASSERT_FALSE(QFile::exists(prog.file("ARCHIVI")));
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    EXPECT_EQ(ClassificaFile(FileArchivio()), TipoFile::Nostro);

    auto db = Db::Database::Apri(FileArchivio());
    const QList<Db::DefCampo> campi = db->Campi("CLIENTI");
    ASSERT_EQ(campi.size(), 28);
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(campi[i].nome, CampiClienti[i].nome);
        EXPECT_EQ(campi[i].tipo, CampiClienti[i].tipo) << campi[i].nome.toStdString();
        EXPECT_EQ(campi[i].dimensione, CampiClienti[i].dimensione) << campi[i].nome.toStdString();
    }
    EXPECT_EQ(db->Indici("CLIENTI"), QStringList({"PER_NOME", "PER_DATA_REV", "PER_TARGA_AUTO"}));
    EXPECT_EQ(db->Valore("SELECT \"unique\" FROM pragma_index_list('CLIENTI') WHERE name='PER_TARGA_AUTO'").toInt(), 1);
    EXPECT_EQ(db->Valore("SELECT \"unique\" FROM pragma_index_list('CLIENTI') WHERE name='PER_NOME'").toInt(), 0);
    EXPECT_EQ(db->ApriTabella("CLIENTI")->Conta(), 0);
}

TEST_F(ArchivioDb, SecondCreationLeavesCurrentFileUnchanged)
{
    CreoArchivio();
    {
        auto db = Db::Database::Apri(FileArchivio());
        AggiungoCliente(*db->ApriTabella("CLIENTI"), "AB123", "ROSSI");
    }
    // These are the file's bytes after one customer was written. The next creation on a sound file
    // must neither rewrite them nor flag a repair.
    const QByteArray prima = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    EXPECT_FALSE(Archivio.Riparato);
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), prima);
    // Damage that came after this run's check is caught at the next opening: the file is no
    // longer as the program left it, and the engine has reported an error.
    int pagina = 0, dimensione = 0;
    {
        auto db = Db::Database::Apri(FileArchivio());
        // The damage is aimed at the first page of PER_NOME that dbstat reports. Pages are
        // numbered from 1, so with 4096-byte pages, page 3 starts at offset (3 - 1) * 4096 = 8192.
        dimensione = db->Valore("PRAGMA page_size").toInt();
        pagina = db->Valore("SELECT pageno FROM dbstat WHERE name='PER_NOME'").toInt();
    }
    // Only the first 64 bytes of that page are overwritten, with 0x7f, so the table's own pages
    // still read. Only a walk through the name index meets the damage.
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB", QByteArray(prima).replace((pagina - 1) * dimensione, 64, QByteArray(64, '\x7f')));
    {
        auto db = Db::Database::Apri(FileArchivio());
        // NomiInOrdine walks by PER_NOME and reaches the overwritten page. The engine's corruption
        // result comes back as Danneggiato.
        EXPECT_EQ(Errore([&] { NomiInOrdine(*db->ApriTabella("CLIENTI")); }), Db::Err::Danneggiato);
    }
    // This creation runs on the damaged file and must report that it repaired it.
    CreoArchivio();
    EXPECT_TRUE(Archivio.Riparato);

    // Two programs that start together on a folder with no archive yet (two workstations on
    // one shared folder): one archive is made, the other program opens it or finds it held,
    // and nothing either built on the way stays.
    for (int giro = 0; giro < 10; ++giro) {
        SCOPED_TRACE(giro);
        // Each round starts from an empty ARCHIVI folder, so both children race to build the
        // archive from nothing.
        QDir(prog.file("ARCHIVI")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(prog.file("ARCHIVI")));
        // The pipe is the start signal. Each child blocks in read until the parent closes the last
        // write end. Then read returns 0 and both go on at the same moment.
        int via[2];
        ASSERT_EQ(pipe(via), 0);
        pid_t figli[2];
        for (pid_t& figlio : figli) {
            figlio = fork();
            ASSERT_GE(figlio, 0);
            if (figlio == 0) {
                // The child must close its own inherited write end first. Otherwise read would
                // never see end of file and the child would wait until FineFiglio kills it.
                close(via[1]);
                char c = 0;
                // Any result other than end of file means the signal went wrong. The child then
                // leaves with code 64, which the parent counts as a failure.
                if (read(via[0], &c, 1) != 0)
                    _exit(64);
                // The forked child holds a copy of the parent's Archivio, so it resets that copy
                // before creating on its own.
                Archivio.reset();
                CreoArchivio();
                // _exit skips the test framework's exit handling inside the child. The exit code
                // encodes the outcome: 0 created or opened, 1 found the file held, 2 anything
                // else.
                _exit(Archivio.ErroreCreazione == 0 ? 0 : Archivio.ErroreCreazione == Db::Err::InUso ? 1 : 2);
            }
        }
        close(via[0]);
        // Closing both ends here drops the last write end, since each child has closed its own
        // copy, and releases both children.
        close(via[1]);   // both start now
        for (pid_t figlio : figli) {
            int stato = 0;
            // This fails if a child had to be killed, exited through a signal, or exited with code
            // 2 or 64.
            EXPECT_TRUE(FineFiglio(figlio, stato) && WIFEXITED(stato) && WEXITSTATUS(stato) <= 1)
                << "not ended, or 2: neither opened nor found held";
        }
        // Hidden files are listed too, so a journal or temporary file left by either child would
        // make the list differ.
        EXPECT_EQ(QDir(prog.file("ARCHIVI")).entryList(QDir::Files | QDir::Hidden), QStringList({"ARCHIVIO.MDB"}));
        EXPECT_EQ(ClassificaFile(FileArchivio()), TipoFile::Nostro);
    }
}

TEST_F(ArchivioDb, UpgradeAddsTheThreeMissingColumnsInOrder)
{
    // An archive of an older release: the same table without IMPIANTO, TIPOTAB, VERSIONE_ADD.
    Collazione::Registra();
    ASSERT_TRUE(Files::CreaCartella(prog.file("ARCHIVI")));
    Db::Database::Crea(FileArchivio(), [](Db::Database& db) {
        // The old table is built from CampiClienti without the three newer columns. Integers
        // become SMALLINT, dates DATE, and other fields VARCHAR of their size with the collation.
        // For example, a text field of size 10 becomes VARCHAR(10) COLLATE ZEQ.
        QString sql = "CREATE TABLE CLIENTI (ZEQ_ID INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& c : CampiClienti) {
            const QString n = c.nome;
            if (n == "IMPIANTO" || n == "TIPOTAB" || n == "VERSIONE_ADD")
                continue;
            sql += ", " + n + (c.tipo == Db::TipoCampo::Intero ? " SMALLINT"
                               : c.tipo == Db::TipoCampo::Data ? " DATE"
                                                               : QString(" VARCHAR(%1) COLLATE ZEQ").arg(c.dimensione));
        }
        db.Esegui(sql + ")");
        db.Esegui("CREATE INDEX PER_NOME ON CLIENTI (DITTA_NOME)");
        db.Esegui("CREATE INDEX PER_DATA_REV ON CLIENTI (DATA_REVISIONE, DITTA_NOME)");
        db.Esegui("CREATE UNIQUE INDEX PER_TARGA_AUTO ON CLIENTI (TARGA_AUTO)");
        db.Esegui("PRAGMA application_id=1514492225");
        // The plate is padded to ten characters, the form in which the plate test reads keys back.
        // The row checks that the upgrade keeps existing data.
        db.Esegui("INSERT INTO CLIENTI (TARGA_AUTO, DITTA_NOME) VALUES ('OLD1      ', 'VECCHIO')");
    })->Chiudi();

    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    auto db = Db::Database::Apri(FileArchivio());
    const QList<Db::DefCampo> campi = db->Campi("CLIENTI");
    ASSERT_EQ(campi.size(), 28);
    // The missing columns are appended after the 25 old ones, at positions 25 to 27. The old row
    // shows them as null, and they accept writes at once.
    EXPECT_EQ(campi[25].nome, "IMPIANTO");
    EXPECT_EQ(campi[26].nome, "TIPOTAB");
    EXPECT_EQ(campi[27].nome, "VERSIONE_ADD");
    EXPECT_EQ(campi[27].dimensione, 3);
    auto rs = db->ApriTabella("CLIENTI");
    EXPECT_EQ(rs->Valore("DITTA_NOME").toString(), "VECCHIO");
    EXPECT_TRUE(rs->Valore("IMPIANTO").isNull());
    EXPECT_TRUE(rs->Valore("VERSIONE_ADD").isNull());
    rs->Edit();
    rs->Imposta("VERSIONE_ADD", "A01");
    rs->Imposta("IMPIANTO", 1);
    rs->Update();
    EXPECT_EQ(rs->Valore("VERSIONE_ADD").toString(), "A01");
}

TEST_F(ArchivioDb, OpenedArchiveIsDurable)
{
    // A committed customer survives a power cut; a deleted one leaves nothing in the file.
    CreoEApro();
    struct Caso {
        const char* pragma;
        QVariant atteso;
    };
    const Caso casi[] = {
        {"journal_mode", "delete"}, {"synchronous", 3}, {"locking_mode", "exclusive"}, {"secure_delete", 1},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(Archivio.DbArchivio->Valore(QString("PRAGMA ") + c.pragma).toString(), c.atteso.toString()) << c.pragma;
}

TEST_F(ArchivioDb, ExclusiveOpenRefusesASecondOpenerAtOnce)
{
    CreoArchivio();
    // The first opening uses the same arguments as CreoEApro. While it stays open, a second
    // opening is refused with InUso whichever flags that opening passes.
    auto primo = Db::Database::Apri(FileArchivio(), true, false);
    EXPECT_EQ(Errore([&] { Db::Database::Apri(FileArchivio(), true, false); }), Db::Err::InUso);
    EXPECT_EQ(Errore([&] { Db::Database::Apri(FileArchivio(), false, true); }), Db::Err::InUso);
    // The creation step meets the lock too and stops without touching the file.
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, Db::Err::InUso);
    EXPECT_FALSE(Archivio.Riparato);
    primo->Chiudi();
    // After Chiudi the lock is gone and the same exclusive opening succeeds.
    EXPECT_NO_THROW(Db::Database::Apri(FileArchivio(), true, false));
}

TEST_F(ArchivioDb, PlateIsUniqueWhateverItsCase)
{
    CreoEApro();
    Db::Recordset& rs = *Archivio.RsClienti;
    AggiungoCliente(rs, "ab123", "ROSSI");
    // AggiungoCliente stores the plate through ChiaveTarga. Lower case and surrounding spaces
    // therefore reach the unique index as the same key, and Update reports Duplicato. The count
    // staying at 1 shows the failed row was dropped.
    EXPECT_EQ(Errore([&] { AggiungoCliente(rs, " AB123 ", "BIANCHI"); }), Db::Err::Duplicato);
    EXPECT_EQ(rs.Conta(), 1);
    // The failed record was dropped; the recordset goes on working.
    AggiungoCliente(rs, "CD456", "VERDI");
    rs.ImpostaIndice("PER_TARGA_AUTO");
    // The key sought is not padded yet finds the stored "AB123     ". Trailing spaces do not count
    // in the comparison, as the collation test's "AB1" against "ab1   " also shows.
    rs.Seek("=", "AB123");
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Valore("TARGA_AUTO").toString(), "AB123     ");
    EXPECT_EQ(rs.Valore("DITTA_NOME").toString(), "ROSSI");
}

TEST_F(ArchivioDb, FieldWritesAreChecked)
{
    CreoEApro();
    Db::Recordset& rs = *Archivio.RsClienti;
    struct Caso {
        const char* campo;
        QVariant valore;
        int errore;
    };
    // These cases show the limits. The plate holds 10 characters, the province fewer than 3, and a
    // name 50 characters even when each one takes two bytes in UTF-8. The integer fields take
    // -32768 to 32767. A date must be a real QDate, not text.
    const Caso casi[] = {
        {"TARGA_AUTO", QString(10, 'X'), 0},
        {"TARGA_AUTO", QString(11, 'X'), Db::Err::CampoTroppoPiccolo},
        {"PROVINCIA", "ROM", Db::Err::CampoTroppoPiccolo},
        {"DITTA_NOME", QString(50, QChar(0x00D1)), 0},
        {"TIPO_DITTA", 32767, 0},
        {"TIPO_DITTA", -32768, 0},
        {"TIPO_DITTA", 32768, Db::Err::Overflow},
        {"VERSIONE_CEN", -32769, Db::Err::Overflow},
        {"IMPIANTO", "uno", Db::Err::TipoErrato},
        {"DATA_REVISIONE", "31/02/2004", Db::Err::TipoErrato},
        {"DATA_REVISIONE", QDate(2004, 2, 29), 0},
        {"NON_ESISTE", 1, Db::Err::ElementoMancante},
    };
    // Writing a field with no AddNew or Edit pending is refused.
    EXPECT_EQ(Errore([&] { rs.Imposta("CAP", "1"); }), Db::Err::NessunUpdate);
    rs.AddNew();
    for (const Caso& c : casi)
        EXPECT_EQ(Errore([&] { rs.Imposta(c.campo, c.valore); }), c.errore) << c.campo;
    rs.Update();
    rs.MoveFirst();
    // The rejected 32768 left the field untouched, so the last accepted value, -32768, is what
    // Update stored. NOTE was never written and stays null.
    EXPECT_EQ(rs.Valore("TIPO_DITTA").toInt(), -32768);
    EXPECT_EQ(rs.Valore("DATA_REVISIONE").toDate(), QDate(2004, 2, 29));
    EXPECT_EQ(rs.Valore("DITTA_NOME").toString(), QString(50, QChar(0x00D1)));
    EXPECT_TRUE(rs.Valore("NOTE").isNull());
}

// Confronta is checked against this list in both directions. Punctuation and digits come before
// letters, and an accented vowel sorts beside its base letter. Ł, Ø and ß fall within L, O and SS.
// Ñ comes after every N word, and Greek comes after Latin.
TEST(Collazione, OrderOfKeys)
{
    // Each key sorts strictly before the next.
    const QStringList ordine = {
        "",        "  A",    "'ZETA", "123",     "ANA",     "ángel",    "CESAR",  "CHAVEZ",
        "CUBA",    "D'ANGELO", "DANIEL", "JOSE",  "JOSÉ",    "JOSEFA",   "LIMA",   "LLAMA",
        "LOLA",    "ŁUKASZ", "LUZ",     "NUNO",    "NUÑO",    "NUOVO",    "NZ",     "ÑANDU",
        "OLGA",    "ØRSTED", "OSCAR",  "STRASSE", "STRAßE",  "STRASSEN", "ZAPATA", "ZÜRICH",
        "ΩMEGA",
    };
    for (int i = 0; i + 1 < ordine.size(); ++i) {
        EXPECT_LT(Collazione::Confronta(ordine[i], ordine[i + 1]), 0) << ordine[i].toStdString() << " < " << ordine[i + 1].toStdString();
        EXPECT_GT(Collazione::Confronta(ordine[i + 1], ordine[i]), 0);
    }
    // Keys that differ in accents at two places: the first difference decides.
    const char* const primaDifferenza[][2] = {
        {"CAFE NOËL", "CAFÉ NOEL"}, {"JOSE MARÍA", "JOSÉ MARIA"}, {"ÀÉ", "ÁE"}, {"ŁÓDŹ", "ŁÓDŻ"}, {"NUÑEZ AÑO", "NUÑEZ AÑO"},
    };
    for (const auto& p : primaDifferenza) {
        // Identical spellings must compare equal, and every other pair must give exactly -1 one
        // way and 1 the other. For "CAFE NOËL" against "CAFÉ NOEL", the unaccented E at the first
        // differing place decides, whatever follows.
        const int atteso = qstrcmp(p[0], p[1]) == 0 ? 0 : -1;
        EXPECT_EQ(Collazione::Confronta(QString::fromUtf8(p[0]), QString::fromUtf8(p[1])), atteso) << p[0] << " / " << p[1];
        EXPECT_EQ(Collazione::Confronta(QString::fromUtf8(p[1]), QString::fromUtf8(p[0])), -atteso) << p[1] << " / " << p[0];
    }
    struct Uguali { const char* a; const char* b; };
    // Case is ignored in Latin, Cyrillic and Greek, including final sigma and an accented capital.
    // The Kelvin sign matches k, ß matches its upper case, and trailing spaces are ignored.
    const Uguali uguali[] = {{"jose", "JOSE"}, {"josé", "JOSÉ"}, {"ñandu", "ÑANDU"}, {"AB1", "ab1   "}, {"straße", "STRAßE"},
                             {"дмитрий", "ДМИТРИЙ"}, {"ΣΟΦΊΑ", "σοφία"}, {"ς", "Σ"}, {"\u212A", "k"}};
    for (const Uguali& u : uguali)
        EXPECT_EQ(Collazione::Confronta(QString::fromUtf8(u.a), QString::fromUtf8(u.b)), 0) << u.a;
}

TEST_F(ArchivioDb, NameIndexFollowsTheCollationAndPrefixWalksFindEveryMatch)
{
    CreoEApro();
    Db::Recordset& rs = *Archivio.RsClienti;
    const QStringList nomi = {"zürich", "JOSEFA", "josé", "Jose", "NUÑO", "Nuno", "ñandu", "STRAßE",
                              "Strasse", "ZAPATA", "ΩMEGA", "łukasz", "LUZ", "", "D'ANGELO", "v\uFEFFera", "VANNA",
                              "\U00020000ALFA"};
    int n = 0;
    for (const QString& nome : nomi)
        AggiungoCliente(rs, QString("P%1").arg(n++), nome);
    // A name pasted with a byte-order mark in front, and one another tool stored in bytes
    // that are no UTF-8, last in the index.
    const QString zanetti = QChar(0xFEFF) + QString("ZANETTI");
    AggiungoCliente(rs, "PBOM", zanetti);
    // The raw insert bypasses the recordset, so the bytes reach the column unchecked. The expected
    // list shows how they read back, with the invalid byte as U+FFFD.
    Archivio.DbArchivio->Esegui("INSERT INTO CLIENTI (TARGA_AUTO, DITTA_NOME) VALUES ('PBAD', CAST(X'CEA9CEA9FF' AS TEXT))");
    EXPECT_EQ(NomiInOrdine(rs), QStringList({"", "D'ANGELO", "Jose", "josé", "JOSEFA", "łukasz", "LUZ", "Nuno",
                                             "NUÑO", "ñandu", "Strasse", "STRAßE", "VANNA", "v\uFEFFera", "ZAPATA", "zürich",
                                             "ΩMEGA", "ΩΩ\uFFFD", zanetti, "\U00020000ALFA"}));
    struct Caso {
        const char* digitato;
        QStringList attesi;
    };
    // Typing is matched without regard to case or accents on vowels. Yet "n" does not find ñandu
    // and "NUÑ" finds only NUÑO, so Ñ counts as its own letter while Ł counts as L. Surrounding
    // spaces are trimmed, and a blank prefix finds nothing.
    const Caso casi[] = {
        {"jose", {"Jose", "josé", "JOSEFA"}},
        {"JOSÉ", {"Jose", "josé", "JOSEFA"}},
        {"josef", {"JOSEFA"}},
        {"nu", {"Nuno", "NUÑO"}},
        {"NUÑ", {"NUÑO"}},
        {"ñ", {"ñandu"}},
        {"n", {"Nuno", "NUÑO"}},
        {"l", {"łukasz", "LUZ"}},
        {"Ł", {"łukasz", "LUZ"}},
        {"strass", {"Strasse", "STRAßE"}},
        {"straß", {"Strasse", "STRAßE"}},
        {"z", {"ZAPATA", "zürich"}},
        {"  zu  ", {"zürich"}},
        {"d'", {"D'ANGELO"}},
        {"v\uFEFF", {"v\uFEFFera"}},   // pasted with a byte-order mark
        {"ωω", {"ΩΩ\uFFFD"}},
        {"\U00020000", {"\U00020000ALFA"}},   // a character past U+FFFF
        {"x", {}},
        {"   ", {}},
    };
    rs.ImpostaIndice("PER_NOME");
    for (const Caso& c : casi) {
        QStringList trovati;
        // A walk that comes back round fails here instead of running on.
        ScorroPrefisso(rs, "DITTA_NOME", QString::fromUtf8(c.digitato), [&] {
            trovati << rs.Valore("DITTA_NOME").toString();
            if (trovati.size() > 1000)
                throw std::runtime_error("the walk came back round");
        });
        EXPECT_EQ(trovati, c.attesi) << c.digitato;
    }
    QStringList trovati;
    // left(2) is the byte-order mark followed by Z, so the prefix typed with the mark still finds
    // the name.
    ScorroPrefisso(rs, "DITTA_NOME", zanetti.left(2), [&] { trovati << rs.Valore("DITTA_NOME").toString(); });
    EXPECT_EQ(trovati, QStringList{zanetti}) << "pasted with its byte-order mark";
}

TEST_F(ArchivioDb, IndexesOfAnOlderOrderAreRebuiltOnceAndEveryAlphabetFoldsCase)
{
    // An archive whose name index was built in another order (plain bytes), as by an older
    // release of the collation.
    CreoArchivio();
    // This byte-wise comparison is registered under the collation's name, so the rows below are
    // indexed in plain byte order. It compares the common length with memcmp, and if that is equal
    // the shorter string comes first.
    Db::RegistraCollazione(Collazione::Nome, [](void*, int na, const void* a, int nb, const void* b) {
        const int r = memcmp(a, b, std::min(na, nb));
        return r ? r : na - nb;
    });
    const QStringList nomi = {"Łukasz", "łucja", "Ñandú", "ñoño", "Élodie", "éric", "Ωμέγα", "ωραίος", "Дмитрий",
                              "дарья", "ДАНИЛ", "Zoe", "Ödön"};
    {
        auto db = Db::Database::Apri(FileArchivio());
        auto rs = db->ApriTabella("CLIENTI");
        int n = 0;
        for (const QString& nome : nomi)
            AggiungoCliente(*rs, QString("P%1").arg(n++), nome);
        // Setting user_version to 0 marks the file as indexed under an older order. The creation
        // step then rebuilds the indexes and records Collazione::Versione.
        db->Esegui("PRAGMA user_version=0");
    }
    // The real collation is put back before the rebuild, which reorders the indexes under it.
    Collazione::Registra();
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    const QByteArray riordinato = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
    CreoArchivio();
    // A second creation leaves the bytes as the first left them, so the rebuild is not repeated
    // once the version matches.
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), riordinato);   // once only
    CreoEApro();
    EXPECT_EQ(Archivio.DbArchivio->Valore("PRAGMA user_version").toInt(), Collazione::Versione);
    struct Caso {
        const char* digitato;
        QStringList attesi;
    };
    // "д" returns ДАНИЛ, дарья, Дмитрий in order, ignoring case. "дa" expects no match, so its
    // second character must differ from the second letter of дарья.
    const Caso casi[] = {
        {"łu", {"łucja", "Łukasz"}}, {"ŁU", {"łucja", "Łukasz"}}, {"ñ", {"Ñandú", "ñoño"}},
        {"É", {"Élodie", "éric"}},   {"ω", {"Ωμέγα", "ωραίος"}},   {"Ω", {"Ωμέγα", "ωραίος"}},
        {"д", {"ДАНИЛ", "дарья", "Дмитрий"}}, {"ДМ", {"Дмитрий"}}, {"дa", {}},
    };
    Db::Recordset& rs = *Archivio.RsClienti;
    rs.ImpostaIndice("PER_NOME");
    for (const Caso& c : casi) {
        QStringList trovati;
        ScorroPrefisso(rs, "DITTA_NOME", QString::fromUtf8(c.digitato), [&] { trovati << rs.Valore("DITTA_NOME").toString(); });
        EXPECT_EQ(trovati, c.attesi) << c.digitato;
    }
}

TEST_F(ArchivioDb, SeekAndWalkThroughEqualAndEmptyKeys)
{
    CreoEApro();
    Db::Recordset& rs = *Archivio.RsClienti;
    EXPECT_TRUE(rs.BOF() && rs.EOF_());
    // An empty table stands at both BOF and EOF, and moving or reading there is refused with
    // NonCorrente.
    EXPECT_EQ(Errore([&] { rs.MoveNext(); }), Db::Err::NonCorrente);
    EXPECT_EQ(Errore([&] { rs.Valore("DITTA_NOME"); }), Db::Err::NonCorrente);
    // Several equal names, and several records without an overhaul date.
    for (int i = 0; i < 40; ++i)
        AggiungoCliente(rs, QString("T%1").arg(i), i % 3 ? "ROSSI" : "BIANCHI",
                        i % 4 ? QDate(2004, 1 + i % 12, 1) : QDate());
    rs.ImpostaIndice("PER_DATA_REV");
    int visti = 0, senzaData = 0;
    QDate ultima;
    for (rs.MoveFirst(); !rs.EOF_(); rs.MoveNext()) {
        ++visti;
        const QDate d = rs.Valore("DATA_REVISIONE").toDate();
        if (!d.isValid()) {
            ++senzaData;
            // In PER_DATA_REV the rows without a date come first, and dated rows follow in
            // ascending order.
            EXPECT_FALSE(ultima.isValid()) << "records without a date come first";
        } else {
            EXPECT_TRUE(!ultima.isValid() || ultima <= d);
            ultima = d;
        }
    }
    EXPECT_EQ(visti, 40);
    EXPECT_EQ(senzaData, 10);
    // No row is dated the 15th, so the seek lands on the next date present, 1 July.
    rs.Seek(">=", QVariantList{QDate(2004, 6, 15)});
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Valore("DATA_REVISIONE").toDate(), QDate(2004, 7, 1));
    // The December rows are i = 11, 23 and 35, all ROSSI. With the second key "C", the seek lands
    // past any BIANCHI on that date, on a ROSSI row.
    rs.Seek(">=", QVariantList{QDate(2004, 12, 1), "C"});
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Valore("DITTA_NOME").toString(), "ROSSI");
    rs.Seek(">=", QVariantList{QDate(2005, 1, 1)});
    // No date is at or after 2005. The failed seek leaves the recordset at EOF rather than on its
    // previous row.
    EXPECT_TRUE(rs.NoMatch());
    EXPECT_TRUE(rs.EOF_());

    rs.ImpostaIndice("PER_NOME");
    // The lower-case key finds ROSSI through the collation. The 26 equal names then follow one
    // another in the index.
    rs.Seek("=", "rossi");
    ASSERT_FALSE(rs.NoMatch());
    int rossi = 0;
    while (!rs.EOF_() && rs.Valore("DITTA_NOME").toString() == "ROSSI") {
        ++rossi;
        rs.MoveNext();
    }
    EXPECT_EQ(rossi, 26);
    rs.MoveLast();
    EXPECT_EQ(rs.Valore("DITTA_NOME").toString(), "ROSSI");
    rs.ImpostaIndice("");
    // Clearing the index makes Seek fail with SenzaIndice, and an unknown index name fails with
    // ElementoMancante.
    EXPECT_EQ(Errore([&] { rs.Seek("=", "X"); }), Db::Err::SenzaIndice);
    EXPECT_EQ(Errore([&] { rs.ImpostaIndice("PER_NULLA"); }), Db::Err::ElementoMancante);
}

TEST_F(ArchivioDb, BookmarksSurviveOtherChangesAndAreNeverReused)
{
    CreoEApro();
    Db::Recordset& rs = *Archivio.RsClienti;
    for (const char* t : {"A1", "B2", "C3"})
        AggiungoCliente(rs, t, QString("NOME ") + t);
    rs.ImpostaIndice("PER_TARGA_AUTO");
    rs.Seek("=", ChiaveTarga("B2"));
    const Db::Segnalibro b = rs.Bookmark();
    rs.Seek("=", ChiaveTarga("C3"));
    const Db::Segnalibro c = rs.Bookmark();

    rs.ImpostaBookmark(b);
    EXPECT_EQ(rs.Valore("TARGA_AUTO").toString(), ChiaveTarga("B2"));
    // After Delete the recordset still stands on the deleted row. Reading it is refused, but
    // MoveNext goes on to the next plate, C3.
    rs.Delete();
    EXPECT_EQ(Errore([&] { rs.Valore("TARGA_AUTO"); }), Db::Err::RecordCancellato);
    rs.MoveNext();   // the row after the deleted one
    EXPECT_EQ(rs.Valore("TARGA_AUTO").toString(), ChiaveTarga("C3"));
    // A bookmark to a deleted row is refused rather than pointing at another record.
    EXPECT_EQ(Errore([&] { rs.ImpostaBookmark(b); }), Db::Err::RecordCancellato);

    // The highest key deleted: a new record still gets a key never used before.
    rs.ImpostaBookmark(c);
    rs.Delete();
    AggiungoCliente(rs, "D4", "NUOVO");
    const Db::Segnalibro d = rs.UltimoModificato();
    // The new row's bookmark is greater than that of C3, the highest one deleted. Bookmarks are
    // not handed out again.
    EXPECT_GT(d, c);
    rs.ImpostaBookmark(d);
    EXPECT_EQ(rs.Valore("DITTA_NOME").toString(), "NUOVO");
    // An edit keeps the record's bookmark.
    rs.Edit();
    rs.Imposta("DITTA_NOME", "CAMBIATO");
    rs.Update();
    EXPECT_EQ(rs.Bookmark(), d);
    rs.ImpostaBookmark(d);
    EXPECT_EQ(rs.Valore("DITTA_NOME").toString(), "CAMBIATO");

    // An edit of a record deleted meanwhile through another recordset fails, never stores nothing as success.
    auto altro = Archivio.DbArchivio->ApriTabella("CLIENTI");
    altro->ImpostaBookmark(d);
    rs.ImpostaBookmark(d);
    altro->Delete();
    rs.Edit();
    rs.Imposta("DITTA_NOME", "PERSO");
    // The row was removed through altro, so Update reports RecordCancellato. Only A1 remains,
    // which is why the count is 1.
    EXPECT_EQ(Errore([&] { rs.Update(); }), Db::Err::RecordCancellato);
    EXPECT_EQ(rs.Conta(), 1);
}

TEST_F(ArchivioDb, SnapshotBindsItsParameters)
{
    CreoEApro();
    Db::Recordset& rs = *Archivio.RsClienti;
    for (const char* n : {"D'ANGELO", "DANIEL", "ALBA", "ZETA"})
        AggiungoCliente(rs, n, n);
    // The bounds are bound as parameters, so the apostrophe in d'angelo cannot break the SQL. The
    // collation lets lower-case bounds take D'ANGELO and DANIEL, while ALBA and ZETA fall outside.
    auto s = Archivio.DbArchivio->ApriSnapshot(
        "SELECT * FROM CLIENTI WHERE DITTA_NOME >= ? AND DITTA_NOME <= ? ORDER BY DITTA_NOME", {"d'angelo", "daniel"});
    QStringList nomi;
    for (; !s->EOF_(); s->MoveNext())
        nomi << s->Valore("DITTA_NOME").toString();
    EXPECT_EQ(nomi, QStringList({"D'ANGELO", "DANIEL"}));
    // A snapshot accepts only reading statements. The refused DELETE leaves all four rows.
    EXPECT_EQ(Errore([&] { Archivio.DbArchivio->ApriSnapshot("DELETE FROM CLIENTI"); }), Db::Err::SolaLettura);
    EXPECT_EQ(rs.Conta(), 4);
}

TEST(DatabaseErrori, EngineNumbersFromSqliteResults)
{
    struct Caso {
        int codice;
        const char* messaggio;
        int numero;
    };
    // Codes map directly, except SQLITE_ERROR, which is told apart by its message text. An
    // unrecognised message gives Generico.
    const Caso casi[] = {
        {SQLITE_BUSY, "database is locked", Db::Err::InUso},
        {SQLITE_LOCKED, "database table is locked", Db::Err::InUso},
        {SQLITE_CORRUPT, "database disk image is malformed", Db::Err::Danneggiato},
        {SQLITE_NOTADB, "file is not a database", Db::Err::Danneggiato},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed", Db::Err::Duplicato},
        {SQLITE_ERROR, "duplicate column name: IMPIANTO", Db::Err::ColonnaEsiste},
        {SQLITE_ERROR, "table CLIENTI already exists", Db::Err::TabellaEsiste},
        {SQLITE_ERROR, "no such table: CLIENTI", Db::Err::TabellaMancante},
        {SQLITE_FULL, "database or disk is full", Db::Err::DiscoPieno},
        {SQLITE_READONLY, "attempt to write a readonly database", Db::Err::NonScrivibile},
        {SQLITE_ERROR, "near \"x\": syntax error", Db::Err::Generico},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(Db::NumeroErrore(c.codice, c.messaggio), c.numero) << c.messaggio;
}

TEST_F(ArchivioDb, RealFailuresCarryTheirNumbers)
{
    CreoArchivio();
    // Crea refuses a file that already exists instead of overwriting it.
    EXPECT_EQ(Errore([&] { Db::Database::Crea(FileArchivio()); }), Db::Err::DatabaseEsiste);
    auto db = Db::Database::Apri(FileArchivio());
    // SQLite table names ignore case, so Clienti and clienti still meet the existing CLIENTI.
    EXPECT_EQ(Errore([&] { db->Esegui("ALTER TABLE Clienti ADD COLUMN IMPIANTO SMALLINT"); }), Db::Err::ColonnaEsiste);
    EXPECT_EQ(Errore([&] { db->Esegui("CREATE TABLE clienti (X)"); }), Db::Err::TabellaEsiste);
    EXPECT_EQ(Errore([&] { db->ApriTabella("NESSUNA"); }), Db::Err::TabellaMancante);
    db->Chiudi();
    db->Chiudi();   // closing twice is no error
    // Closing twice is allowed, but any later use of the closed database reports OggettoChiuso.
    EXPECT_EQ(Errore([&] { db->Esegui("SELECT 1"); }), Db::Err::OggettoChiuso);
    prog.scrivi("ALTRO.DB", QByteArray(4096, 'x'));
    // A file of 4096 'x' bytes has no database header and is reported as Danneggiato. A missing
    // file gives FileNonTrovato, not a new empty archive.
    EXPECT_EQ(Errore([&] { Db::Database::Apri(prog.file("ALTRO.DB")); }), Db::Err::Danneggiato);
    EXPECT_EQ(Errore([&] { Db::Database::Apri(prog.file("MANCA.DB")); }), Db::Err::FileNonTrovato);
}

TEST(DataDaParti, StrictDayMonthYear)
{
    struct Caso {
        const char *g, *m, *a;
        QDate attesa;
    };
    // The day and month may omit the leading zero. A four-digit year as low as 0003 is accepted. A
    // nonexistent date, blanks, letters, zero and negative numbers all give an invalid QDate.
    const Caso casi[] = {
        {"01", "02", "2004", QDate(2004, 2, 1)}, {"1", "2", "2004", QDate(2004, 2, 1)},
        {"29", "02", "2003", QDate()},           {"  ", "02", "2004", QDate()},
        {"1a", "02", "2004", QDate()},           {"31", "12", "0003", QDate(3, 12, 31)},
        {"00", "01", "2004", QDate()},           {"-1", "01", "2004", QDate()},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DataDaParti(c.g, c.m, c.a), c.attesa) << c.g << "/" << c.m << "/" << c.a;
}

} // namespace
