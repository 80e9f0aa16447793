// The archive's data is never lost: foreign files are left alone, a damaged file is repaired
// keeping every readable row and the original, a crash during writes loses nothing committed.
#include "ArchiveTestSupport.h"
#include "demoarchive/lib/ArchivioDemo.h"
#include "shell/Modulo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sys/stat.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Archivi;

namespace {

// Waits until the clock that stamps file times has moved past the tick of the file's last
// change, so that a check that follows cannot be told by the tick alone.
void AttendoUnTick(const QString& path)
{
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    timespec passo {}, ora {};
    ::clock_getres(CLOCK_REALTIME_COARSE, &passo);
    const qint64 tick = st.st_ctim.tv_nsec == 0 ? 2'000'000'000 : std::max<qint64>(1, passo.tv_nsec);
    const qint64 oltre = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec + tick;
    for (int i = 0; i < 10000; ++i) {
        ::clock_gettime(CLOCK_REALTIME_COARSE, &ora);
        if (qint64(ora.tv_sec) * 1'000'000'000 + ora.tv_nsec > oltre)
            return;
        ::usleep(1000);
    }
    FAIL() << "the file clock did not move";
}

class SicurezzaArchivio : public ::testing::Test {
protected:
    void SetUp() override
    {
        Archivio.reset();
        Shell.Lingua = 4;   // the boxes' texts in English, whatever ran before
    }
    void TearDown() override
    {
        Archivio.reset();
        ImpostaOrologioRiparazione(nullptr);
    }
    CartellaProgramma prog;

    QStringList FileArchivi() const
    {
        return QDir(prog.file("ARCHIVI")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Fills an archive with `n` customers; returns plate -> name.
    QMap<QString, QString> Riempio(int n)
    {
        QMap<QString, QString> righe;
        CreoEApro();
        Archivio.DbArchivio->Inizia();
        for (int i = 0; i < n; ++i) {
            const QString targa = ChiaveTarga(QString("TG%1").arg(i, 5, 10, QChar('0')));
            const QString nome = QString("CLIENTE %1 %2").arg(i).arg(QString(30, QChar('a' + i % 26)));
            AggiungoCliente(*Archivio.RsClienti, targa, nome, QDate(2004, 1 + i % 12, 1 + i % 28));
            righe[targa] = nome;
        }
        Archivio.DbArchivio->Conferma();
        ChiudoArchivio();
        return righe;
    }

    // Fills an archive with `n` customers, every field set (a few left empty), long enough that
    // with pages of `pagina` bytes they spill onto overflow pages; returns plate -> fields.
    QMap<QString, QStringList> RiempioTutto(int n, int pagina)
    {
        CreoEApro();
        if (pagina) {
            Archivio.RsClienti.reset();
            Archivio.DbArchivio->Esegui(QString("PRAGMA page_size=%1; VACUUM").arg(pagina));
            Archivio.RsClienti = Archivio.DbArchivio->ApriTabella("CLIENTI");
        }
        Db::Recordset& rs = *Archivio.RsClienti;
        Archivio.DbArchivio->Inizia();
        for (int i = 0; i < n; ++i) {
            rs.AddNew();
            for (int k = 0; k < 28; ++k) {
                const DefinizioneCampo& c = CampiClienti[k];
                QVariant v;
                if (c.nome == QString("TARGA_AUTO"))
                    v = ChiaveTarga(QString("TG%1").arg(i));
                else if (c.tipo == Db::TipoCampo::Intero)
                    v = (i + k) % 5 - 1;
                else if (c.tipo == Db::TipoCampo::Data)
                    v = QDate(1990 + i % 30, 1 + k % 12, 1 + i % 28);
                else
                    v = (QString("%1.%2 ").arg(k).arg(i) + QString(c.dimensione, QChar(0x142))).left(c.dimensione);
                if ((i + k) % 11 == 0 && c.nome != QString("TARGA_AUTO"))
                    v = QVariant();
                rs.Imposta(c.nome, v);
            }
            rs.Update();
        }
        Archivio.DbArchivio->Conferma();
        ChiudoArchivio();
        return LeggoTutto();
    }

    // Plate -> every field as text ("-" for none).
    QMap<QString, QStringList> LeggoTutto()
    {
        QMap<QString, QStringList> righe;
        auto db = Db::Database::Apri(FileArchivio());
        auto rs = db->ApriTabella("CLIENTI");
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext()) {
            QStringList campi;
            for (const DefinizioneCampo& c : CampiClienti) {
                const QVariant v = rs->Valore(c.nome);
                campi << (v.isNull() ? QString("-") : v.toString());
            }
            righe[rs->Valore("TARGA_AUTO").toString()] = campi;
        }
        return righe;
    }

    QMap<QString, QString> Leggo()
    {
        QMap<QString, QString> righe;
        auto db = Db::Database::Apri(FileArchivio());
        auto rs = db->ApriTabella("CLIENTI");
        for (rs->MoveFirst(); !rs->EOF_(); rs->MoveNext())
            righe[rs->Valore("TARGA_AUTO").toString()] = rs->Valore("DITTA_NOME").toString();
        return righe;
    }
};

TEST_F(SicurezzaArchivio, ForeignFilesAreLeftByteForByte)
{
    QByteArray jet(4096, '\0');
    jet[1] = 1;
    jet.replace(4, 15, "Standard Jet DB");
    QByteArray sqliteAltrui;
    {
        // An SQLite database of some other program.
        Db::Database::Crea(prog.file("ALTRO.DB"), [](Db::Database& db) { db.Esegui("CREATE TABLE CLIENTI (X)"); })->Chiudi();
        sqliteAltrui = prog.leggi("ALTRO.DB");
    }
    QByteArray spazzatura;
    for (int i = 0; i < 10000; ++i)
        spazzatura.append(char((i * 7919) % 251));
    const QByteArray casi[] = {jet, spazzatura, QByteArray(), QByteArray("SQLite format 3"), sqliteAltrui};
    for (const QByteArray& contenuto : casi) {
        QDir(prog.file("ARCHIVI")).removeRecursively();
        prog.scrivi("ARCHIVI/ARCHIVIO.MDB", contenuto);
        CreoArchivio();
        EXPECT_EQ(Archivio.ErroreCreazione, Db::Err::FormatoIgnoto);
        EXPECT_FALSE(RiparoArchivio());
        EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), contenuto);
        EXPECT_EQ(FileArchivi(), QStringList({"ARCHIVIO.MDB"}));
        EXPECT_FALSE(Archivio.Riparato);
    }

    // A pipe at the archive's name is not ours either and is never opened (that would wait for
    // a writer). Tried in another process, so a wait cannot hold the tests up.
    QDir(prog.file("ARCHIVI")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(prog.file("ARCHIVI")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(FileArchivio()).constData(), 0600), 0);
    const pid_t figlio = fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
        CreoArchivio();
        _exit(Archivio.ErroreCreazione == Db::Err::FormatoIgnoto && !RiparoArchivio() ? 0 : 1);
    }
    int stato = 0;
    ASSERT_TRUE(FineFiglio(figlio, stato)) << "the pipe was opened";
    EXPECT_TRUE(WIFEXITED(stato) && WEXITSTATUS(stato) == 0);
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(FileArchivio()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(prog.file("ARCHIVI")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"ARCHIVIO.MDB"}));

    // A folder at the archive's name is not ours (its count of names says nothing of links).
    ASSERT_TRUE(QFile::remove(FileArchivio()));
    ASSERT_TRUE(QDir().mkpath(FileArchivio()));
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, Db::Err::FormatoIgnoto);
    ASSERT_TRUE(QDir().rmdir(FileArchivio()));
    // A folder that takes no new file: the archive cannot be made, said with the system's
    // reason, and nothing is left there.
    const ClosedFolder chiusa(prog.file("ARCHIVI"));
    if (chiusa.closed()) {
        CreoArchivio();
        EXPECT_EQ(Archivio.ErroreCreazione, Db::Err::FileNonTrovato);
        EXPECT_TRUE(Archivio.Ostacolo.startsWith("cannot create " + FileArchivio() + ": ")) << Archivio.Ostacolo.toStdString();
        EXPECT_TRUE(FileArchivi().isEmpty());
    }
}

TEST_F(SicurezzaArchivio, DamagedArchiveIsRepairedKeepingEveryReadableRowAndTheOriginal)
{
    QMap<QString, QString> originali = Riempio(3000);
    // A name pasted with a byte-order mark in front keeps it.
    CreoEApro();
    AggiungoCliente(*Archivio.RsClienti, "BOM", QChar(0xFEFF) + QString("ZANETTI"));
    ChiudoArchivio();
    originali[ChiaveTarga("BOM")] = QChar(0xFEFF) + QString("ZANETTI");
    // Damage one leaf page of the table in the middle of the file.
    int pagina = 0, dimensione = 0;
    {
        auto db = Db::Database::Apri(FileArchivio());
        dimensione = db->Valore("PRAGMA page_size").toInt();
        pagina = db->Valore("SELECT pageno FROM dbstat WHERE name='CLIENTI' AND pagetype='leaf' "
                            "ORDER BY pageno LIMIT 1 OFFSET 40").toInt();
    }
    ASSERT_GT(pagina, 1);
    QByteArray dati = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
    for (int i = 0; i < dimensione; ++i)
        dati[(pagina - 1) * dimensione + i] = char(0xA5 ^ (i * 31));
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB", dati);
    Archivio.reset();  // a new run finds the damaged file

    ImpostaOrologioRiparazione([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); });
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    ASSERT_TRUE(Archivio.Riparato);
    EXPECT_EQ(Archivio.CopiaDanneggiata, "ARCHIVIO.20260304-050607.BAD");
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.20260304-050607.BAD"), dati);
    EXPECT_FALSE(QFile::exists(FileRiparazione()));

    const QMap<QString, QString> salvati = Leggo();
    EXPECT_EQ(salvati.size(), Archivio.RecordRecuperati);
    // Only the rows of the damaged page are missing, and every row kept is intact.
    EXPECT_GE(salvati.size(), 3000 - 40);
    EXPECT_LT(salvati.size(), 3001);
    EXPECT_EQ(salvati.value(ChiaveTarga("BOM")), QChar(0xFEFF) + QString("ZANETTI"));
    for (auto it = salvati.begin(); it != salvati.end(); ++it)
        EXPECT_EQ(originali.value(it.key()), it.value());
    {
        auto db = Db::Database::Apri(FileArchivio());
        EXPECT_EQ(db->Valore("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(db->Indici("CLIENTI").size(), 3);
    }
    // The repaired archive is sound: the next creation step leaves it alone.
    CreoArchivio();
    EXPECT_FALSE(Archivio.Riparato);

    // 3,000 customers, 1,500 deleted; then, while the archive is held as the vehicle screen
    // holds it, a write from outside points the free list at 80 pages the table still holds,
    // the first 40 and the last 40 of the table (the right-most children of its interior
    // pages among them). The next opening finds the damage and the repair keeps those pages'
    // customers, so the save that follows writes over none of them. Each row damages the file
    // in its own way and reaches the next opening in its own way; the damage always comes more
    // than a tick of the file clock after the program's own last write, so only the sign can
    // tell it.
    enum class Danno { ListaLibera, ListaLiberaWal, PaginaLetta };
    enum class Via { StessaEsecuzione, SalvataggioRifiutato, Sostituito, Collegamento };
    struct Riga {
        const char* nome;
        Danno danno;
        Via via;
        bool nuovaEsecuzione;
        bool collegamento = false;   // the archive a link to its file from the start
    };
    const Riga righe[] = {
        {"next opening of the same run", Danno::ListaLibera, Via::StessaEsecuzione, false},
        {"header left in WAL mode by another tool", Danno::ListaLiberaWal, Via::StessaEsecuzione, false},
        {"a save refused while held, then a new run", Danno::ListaLibera, Via::SalvataggioRifiutato, true},
        {"an index page the screen has read, a save refused", Danno::PaginaLetta, Via::SalvataggioRifiutato, false},
        {"a copy renamed over the file while held", Danno::ListaLibera, Via::Sostituito, false},
        {"the file a link, led to a copy while held", Danno::ListaLibera, Via::Collegamento, false, true},
        {"the file a link, its end damaged in place", Danno::ListaLibera, Via::StessaEsecuzione, false, true},
    };
    const QByteArray nomeArchivio = QFile::encodeName(FileArchivio());
    auto alPostoDi = [&](const QByteArray& dati, const char* nome) {
        prog.scrivi(QString("ARCHIVI/") + nome, dati);
        ASSERT_EQ(::rename(QFile::encodeName(prog.file(QString("ARCHIVI/") + nome)), nomeArchivio), 0);
    };
    auto salvo = [](const QString& nota) {
        Db::Recordset& rs = *Archivio.RsClienti;
        rs.Edit();
        rs.Imposta("NOTE", nota);
        try {
            rs.Update();
        } catch (const Db::ErroreDb& e) {
            rs.CancelUpdate();
            return e.Numero;
        }
        return 0;
    };
    const int campoNote = int(std::find_if(std::begin(CampiClienti), std::end(CampiClienti),
                                           [](const DefinizioneCampo& c) { return c.nome == QString("NOTE"); }) -
                              std::begin(CampiClienti));
    for (const Riga& k : righe) {
        SCOPED_TRACE(k.nome);
        Archivio.reset();
        QDir(prog.file("ARCHIVI")).removeRecursively();
        ASSERT_EQ(ArchivioDemo::Genera(prog.path(), 3000, 7), 3000);
        CreoEApro();
        Archivio.DbArchivio->Esegui("DELETE FROM CLIENTI WHERE ZEQ_ID <= 1500");
        ChiudoArchivio();
        QMap<QString, QStringList> vecchi = LeggoTutto();
        ASSERT_EQ(vecchi.size(), 1500);
        if (k.collegamento) {
            ASSERT_EQ(::rename(nomeArchivio, QFile::encodeName(prog.file("ARCHIVI/REALE.MDB"))), 0);
            ASSERT_EQ(::symlink("REALE.MDB", nomeArchivio), 0);
        }
        CreoEApro();
        if (k.via == Via::Sostituito || k.via == Via::Collegamento) {
            // A save; a copy of the file put in its place from outside (as a sync client or a
            // backup restore does), or the link that is the file made to lead to the copy; a
            // second save is refused, not written into the old file that goes with the screen.
            // The next opening finds the first save in the file now at the path, and a save
            // after it goes there.
            Archivio.RsClienti->MoveFirst();
            const QString targa = Archivio.RsClienti->Valore("TARGA_AUTO").toString();
            ASSERT_EQ(salvo("FIRST"), 0);
            if (k.via == Via::Sostituito) {
                alPostoDi(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), "x");
            } else {
                prog.scrivi("ARCHIVI/COPIA.MDB", prog.leggi("ARCHIVI/REALE.MDB"));
                ASSERT_EQ(::symlink("COPIA.MDB", QFile::encodeName(prog.file("ARCHIVI/y"))), 0);
                ASSERT_EQ(::rename(QFile::encodeName(prog.file("ARCHIVI/y")), nomeArchivio), 0);
            }
            EXPECT_EQ(salvo("SECOND"), Db::Err::NonScrivibile);
            ChiudoArchivio();
            CreoEApro();
            EXPECT_FALSE(Archivio.Riparato);
            Archivio.RsClienti->ImpostaIndice("PER_TARGA_AUTO");
            Archivio.RsClienti->Seek("=", targa);
            ASSERT_FALSE(Archivio.RsClienti->NoMatch());
            EXPECT_EQ(Archivio.RsClienti->Valore("NOTE").toString(), "FIRST");
            ASSERT_EQ(salvo("SECOND"), 0);
            ChiudoArchivio();
            vecchi[targa][campoNote] = "SECOND";
            EXPECT_EQ(LeggoTutto().value(targa), vecchi[targa]);
            CreoEApro();
        }
        QByteArray danneggiato = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
        dimensione = Archivio.DbArchivio->Valore("PRAGMA page_size").toInt();
        auto u32 = [&](int i) { return qFromBigEndian<quint32>(danneggiato.constData() + i); };
        if (k.danno == Danno::PaginaLetta) {
            // A page of the name index, read by the screen's own connection just before.
            pagina = Archivio.DbArchivio->Valore("SELECT pageno FROM dbstat WHERE name='PER_NOME' "
                                                 "AND pagetype='leaf' ORDER BY pageno LIMIT 1 OFFSET 2").toInt();
            ASSERT_GT(pagina, 1);
            for (int i = 0; i < dimensione; ++i)
                danneggiato[(pagina - 1) * dimensione + i] = char(0xA5 ^ (i * 31));
        } else {
            QList<quint32> vive;
            auto s = Archivio.DbArchivio->ApriSnapshot("SELECT pageno FROM dbstat WHERE name='CLIENTI' AND pagetype='leaf'");
            for (; !s->EOF_(); s->MoveNext())
                vive << s->Valore("pageno").toUInt();
            ASSERT_GE(vive.size(), 80);
            vive = vive.first(40) + vive.last(40);
            const qint64 tronco = qint64(u32(32) - 1) * dimensione;
            ASSERT_GE(u32(tronco + 4), 80u);
            for (int i = 0; i < vive.size(); ++i)
                qToBigEndian<quint32>(vive[i], danneggiato.data() + tronco + 8 + 4 * i);
            if (k.danno == Danno::ListaLiberaWal)
                danneggiato[18] = danneggiato[19] = 2;
        }
        if (k.via == Via::Sostituito || k.via == Via::Collegamento) {
            alPostoDi(danneggiato, "x");
        } else {
            QFile f(FileArchivio());   // written in place, as a tool that opens the file does
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.write(danneggiato), danneggiato.size());
        }
        AttendoUnTick(FileArchivio());
        if (k.via == Via::StessaEsecuzione) {
            // The screen goes on reading: reads never vouch for the file.
            EXPECT_EQ(Archivio.RsClienti->Conta(), 1500);
        } else {
            // A save while the screen still holds the file: the change is found before the
            // write, and nothing is written into the damaged file.
            EXPECT_EQ(salvo("NOTA SCRITTA"), k.via == Via::SalvataggioRifiutato ? Db::Err::Danneggiato : Db::Err::NonScrivibile);
        }
        ChiudoArchivio();
        EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), danneggiato);
        if (k.nuovaEsecuzione)
            Archivio.reset();
        CreoEApro();
        ASSERT_TRUE(Archivio.Riparato);
        QByteArray copia = prog.leggi("ARCHIVI/" + Archivio.CopiaDanneggiata);
        if (k.danno == Danno::ListaLiberaWal) {
            // The opening set the journal mode back before it found the damage: the header's
            // format bytes, change counter and the version it is valid for are all it wrote.
            EXPECT_EQ(copia.mid(18, 2), QByteArray("\1\1"));
            for (const auto& [da, n] : {std::pair{18, 2}, std::pair{24, 4}, std::pair{92, 4}})
                copia.replace(da, n, danneggiato.mid(da, n));
        }
        EXPECT_EQ(copia, danneggiato);
        // Repaired where the link leads; the link stays.
        EXPECT_EQ(QFileInfo(FileArchivio()).isSymLink(), k.collegamento && k.via != Via::Collegamento);
        Archivio.DbArchivio->Inizia();
        for (int i = 0; i < 400; ++i)
            AggiungoCliente(*Archivio.RsClienti, QString("NUOVO%1").arg(i), QString("NUOVO CLIENTE %1").arg(i));
        Archivio.DbArchivio->Conferma();
        ChiudoArchivio();
        const QMap<QString, QStringList> dopo = LeggoTutto();
        EXPECT_EQ(dopo.size(), 1900);
        int tenuti = 0;
        for (auto it = vecchi.begin(); it != vecchi.end(); ++it)
            tenuti += dopo.value(it.key()) == it.value();
        EXPECT_EQ(tenuti, 1500);
        EXPECT_EQ(Db::Database::Apri(FileArchivio())->Valore("PRAGMA integrity_check").toString(), "ok");
    }

    // Damage that leaves the sign as the program's own last write left it (a bad sector, a bit
    // flipped on the medium; here a write of the program's own that breaks an index) is found
    // as soon as the engine fails on it: reading through the index in the same run makes the
    // next opening check and repair. Otherwise it is found at the first opening of the next run.
    auto rompoIndice = [](const char* indice, const char* tabella) {
        CreoEApro();
        Archivio.DbArchivio->Esegui("PRAGMA writable_schema=ON");
        Archivio.DbArchivio->Esegui(QString("UPDATE sqlite_master SET rootpage=(SELECT rootpage FROM sqlite_master "
                                            "WHERE name='%1') WHERE name='%2'").arg(tabella, indice));
        ChiudoArchivio();
    };
    // Nor does anything else check the whole file while nobody but the program writes to it:
    // the openings and saves that follow its own writes, however soon, do not find an index it
    // broke itself where no save goes (one of a table of its own beside the customers).
    auto nessunControllo = [&] {
        CreoEApro();
        Archivio.DbArchivio->Esegui("CREATE TABLE PROVA (A); CREATE INDEX PROVA_A ON PROVA (A); "
                                    "INSERT INTO PROVA VALUES (1), (2)");
        ChiudoArchivio();
        rompoIndice("PROVA_A", "PROVA");
        for (int i = 0; i < 40; ++i) {
            CreoEApro();
            EXPECT_FALSE(Archivio.Riparato) << i;
            EXPECT_EQ(salvo(QString("NOTA %1").arg(i)), 0) << i;
            ChiudoArchivio();
        }
    };
    nessunControllo();
    CreoEApro();
    try {
        Archivio.DbArchivio->Valore("SELECT count(*) FROM PROVA INDEXED BY PROVA_A WHERE A > 0");
        ADD_FAILURE() << "the broken index was read without a failure";
    } catch (const Db::ErroreDb& e) {
        EXPECT_EQ(e.Numero, Db::Err::Danneggiato);
    }
    ChiudoArchivio();
    CreoEApro();
    EXPECT_TRUE(Archivio.Riparato);
    ChiudoArchivio();
    EXPECT_EQ(LeggoTutto().size(), 1900);
    rompoIndice("PER_NOME", "CLIENTI");
    Archivio.reset();
    CreoEApro();
    EXPECT_TRUE(Archivio.Riparato);
    ChiudoArchivio();
    EXPECT_EQ(LeggoTutto().size(), 1900);

    // The same on a file system that keeps whole seconds (a stick, an older share), in a new
    // run: the program's own writes still leave a sign that vouches for the file, and a write
    // from outside in the very second of a save is still told by it.
    const QByteArray archivio = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
    const auto secondi = MountedFolder::Ext2WholeSeconds(prog.file("ARCHIVI"), 32);
    if (!secondi->mounted())
        GTEST_SKIP() << "whole-seconds step left out: " << secondi->why();
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB", archivio);
    Archivio.reset();
    nessunControllo();
    CreoEApro();
    ASSERT_EQ(salvo("ULTIMA"), 0);
    {
        QFile f(FileArchivio());   // its own first bytes written again, in place
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(archivio.left(100)), 100);
    }
    ChiudoArchivio();
    CreoEApro();
    EXPECT_TRUE(Archivio.Riparato);
    ChiudoArchivio();
    EXPECT_EQ(LeggoTutto().size(), 1900);
}

TEST_F(SicurezzaArchivio, RepairSavesEveryRowOfEveryIntactLeafWithAllItsFields)
{
    enum class Danno { Troncato, Radice, Foglia, Indice, Tabella };
    struct Caso {
        const char* nome;
        Danno danno;
        int pagina;      // page size to rebuild the archive with, 0 for the default
        int messaggio;   // 196 repaired and opened, 174 left as it was, 384 a full disk stopped it
        bool discoPieno = false;   // the archive's folder a file system that fills (last rows: skipped where it cannot be mounted)
        int clienti = 400;
        int liberi = -1;           // bytes left free for the repair beside the damaged file's copy, -1 none
    };
    const Caso casi[] = {
        {"file cut short", Danno::Troncato, 0, 196},
        {"table root page", Danno::Radice, 0, 196},
        {"table root page, rows on overflow pages", Danno::Radice, 512, 196},
        {"one leaf page", Danno::Foglia, 0, 196},
        {"name index page", Danno::Indice, 0, 196},
        {"every page of the table", Danno::Tabella, 0, 174},
        {"one leaf page, the disk full", Danno::Foglia, 0, 384, true},
        // Larger than the engine's page cache: the copy's own transaction is rolled back by the
        // full disk long before its end.
        {"one leaf page, the disk full during a copy larger than the page cache", Danno::Foglia, 0, 384, true, 4000,
         256 << 10},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.nome);
        Archivio.reset();
        QDir(prog.file("ARCHIVI")).removeRecursively();
        std::unique_ptr<MountedFolder> disco;
        if (k.discoPieno) {
            disco = MountedFolder::Tmpfs(prog.file("ARCHIVI"), k.clienti > 400 ? 16 << 20 : 8 << 20);
            if (!disco->mounted())
                GTEST_SKIP() << "full-disk row left out: " << disco->why();
        }
        const QMap<QString, QStringList> originali = RiempioTutto(k.clienti, k.pagina);
        int dimensione = 0, radice = 0, indice = 0;
        QList<QPair<int, int>> foglie;   // page number, rows on it
        {
            auto db = Db::Database::Apri(FileArchivio());
            dimensione = db->Valore("PRAGMA page_size").toInt();
            radice = db->Valore("SELECT rootpage FROM sqlite_master WHERE name='CLIENTI'").toInt();
            indice = db->Valore("SELECT max(pageno) FROM dbstat WHERE name='PER_NOME'").toInt();
            auto s = db->ApriSnapshot("SELECT pageno, ncell FROM dbstat WHERE name='CLIENTI' AND pagetype='leaf'");
            for (; !s->EOF_(); s->MoveNext())
                foglie.append({s->Valore("pageno").toInt(), s->Valore("ncell").toInt()});
        }
        ASSERT_GT(foglie.size(), 3);
        QByteArray dati = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
        auto guasta = [&](int pagina) {
            for (int i = 0; i < dimensione; ++i)
                dati[(pagina - 1) * dimensione + i] = char(0xA5 ^ (i * 31));
        };
        int attesi = originali.size();
        switch (k.danno) {
        case Danno::Troncato: {
            const int intere = dati.size() / dimensione / 2;
            dati.truncate(intere * dimensione + dimensione / 2);
            for (const auto& f : foglie)
                if (f.first > intere)
                    attesi -= f.second;
            break;
        }
        case Danno::Radice:
            guasta(radice);
            break;
        case Danno::Foglia:
            guasta(foglie[foglie.size() / 2].first);
            attesi -= foglie[foglie.size() / 2].second;
            break;
        case Danno::Indice:
            guasta(indice);
            break;
        case Danno::Tabella:
            guasta(radice);
            for (const auto& f : foglie)
                guasta(f.first);
            attesi = 0;
            break;
        }
        prog.scrivi("ARCHIVI/ARCHIVIO.MDB", dati);
        Archivio.reset();  // a new run finds the damaged file
        if (k.discoPieno) {
            QFile pieno(prog.file("ARCHIVI/PIENO"));
            ASSERT_TRUE(pieno.open(QIODevice::WriteOnly));
            const QByteArray blocco(4096, 'x');
            while (pieno.write(blocco) == blocco.size() && pieno.flush()) {
            }
            pieno.close();
            if (k.liberi >= 0) {
                const QString nome = prog.file("ARCHIVI/PIENO");
                ASSERT_TRUE(QFile::resize(nome, std::max<qint64>(0, QFileInfo(nome).size() - dati.size() - k.liberi)));
            }
        }

        RegistroBox box;
        const bool aperto = AproArchivio();
        if (k.messaggio == 384) {
            // Said so with the file and the system's reason; nothing made, the file as it was.
            EXPECT_FALSE(aperto);
            ASSERT_EQ(box.testi().size(), 1);
            EXPECT_TRUE(box.testi()[0].startsWith(Msg(384) + ": ")) << box.testi()[0].toStdString();
            EXPECT_TRUE(box.testi()[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << box.testi()[0].toStdString();
            // The damaged file stays in its place: a copy of it the attempt made goes again.
            EXPECT_EQ(FileArchivi(), QStringList({"ARCHIVIO.MDB", "PIENO"}));
            EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), dati);
            continue;
        }
        const QStringList copie = QDir(prog.file("ARCHIVI")).entryList({"*.BAD"});
        if (k.messaggio == 174) {
            EXPECT_FALSE(aperto);
            EXPECT_EQ(box.testi(), QStringList({Msg(174)}));
            EXPECT_EQ(Archivio.DbArchivio, nullptr);
            EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), dati);
            EXPECT_FALSE(QFile::exists(FileRiparazione()));
            EXPECT_TRUE(copie.isEmpty());   // the file itself stays: no copy of it is added
            continue;
        }
        ASSERT_EQ(copie.size(), 1);
        EXPECT_EQ(prog.leggi("ARCHIVI/" + copie[0]), dati);
        ASSERT_TRUE(aperto);
        EXPECT_EQ(box.testi(), QStringList({Msg(196) + QString::number(attesi) + " (" + copie[0] + ")"}));
        ChiudoArchivio();
        const QMap<QString, QStringList> salvati = LeggoTutto();
        EXPECT_EQ(salvati.size(), attesi);
        int diversi = 0;
        for (auto it = salvati.begin(); it != salvati.end(); ++it)
            if (it.value() != originali.value(it.key()) && !diversi++)
                ADD_FAILURE() << it.value().join('|').toStdString() << "\n  stored as\n"
                              << originali.value(it.key()).join('|').toStdString();
        EXPECT_EQ(diversi, 0);
    }
}

TEST_F(SicurezzaArchivio, DamagedArchiveWhoseRepairFailsIsNotOpened)
{
    Riempio(300);
    int pagina = 0, dimensione = 0;
    {
        auto db = Db::Database::Apri(FileArchivio());
        dimensione = db->Valore("PRAGMA page_size").toInt();
        pagina = db->Valore("SELECT pageno FROM dbstat WHERE name='CLIENTI' AND pagetype='leaf' "
                            "ORDER BY pageno LIMIT 1 OFFSET 3").toInt();
    }
    ASSERT_GT(pagina, 1);
    QByteArray dati = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
    for (int i = 0; i < dimensione; ++i)
        dati[(pagina - 1) * dimensione + i] = char(0xA5 ^ (i * 31));
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB", dati);
    Archivio.reset();  // a new run finds the damaged file
    // The repaired copy cannot be built: a folder stands where its work file goes. The box
    // names it; nothing is opened or changed.
    ASSERT_TRUE(QDir().mkpath(FileRiparazione() + ".NUOVO"));
    RegistroBox box;
    EXPECT_FALSE(AproArchivio());
    EXPECT_EQ(box.testi(), QStringList({Msg(384) + ": " + FileRiparazione() + ".NUOVO: " + std::strerror(EISDIR)}));
    EXPECT_TRUE(QDir(prog.file("ARCHIVI")).entryList({"*.BAD"}).isEmpty());
    EXPECT_EQ(Archivio.DbArchivio, nullptr);
    EXPECT_EQ(Archivio.RsClienti, nullptr);
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), dati);
    // What a repair cut short left at that name is the repair's own: the next one removes it.
    ASSERT_TRUE(QDir().rmdir(FileRiparazione() + ".NUOVO"));
    prog.scrivi("ARCHIVI/ARCHIVIO.REP.NUOVO", QByteArray(4096, 'x'));
    Archivio.reset();
    EXPECT_TRUE(AproArchivio());
    ChiudoArchivio();
    EXPECT_FALSE(QFileInfo::exists(FileRiparazione() + ".NUOVO"));
    for (const QString& bad : QDir(prog.file("ARCHIVI")).entryList({"*.BAD"}))
        QFile::remove(prog.file("ARCHIVI/" + bad));
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB", dati);
    Archivio.reset();  // damaged again, for the steps below
    ASSERT_TRUE(QDir().mkpath(FileRiparazione() + ".NUOVO"));

    // The damaged file has a journal the system keeps from being removed: the copy would have
    // it played back, so it does not take the file's place, and no work file stays. Nor does
    // a work file or its journal left from before that cannot go (here a folder) let a copy be
    // made. Nothing is made at any opening, not even a copy of the damaged file, and the box
    // names what stopped the repair.
    QDir(FileRiparazione() + ".NUOVO").removeRecursively();
    const QStringList copie = QDir(prog.file("ARCHIVI")).entryList({"*.BAD"});
    for (const QString& ostacolo : {FileRiparazione() + "-journal", FileRiparazione()}) {
        ASSERT_TRUE(QDir().mkpath(ostacolo));
        for (int volta = 0; volta < 2; ++volta) {
            Archivio.reset();
            EXPECT_FALSE(AproArchivio()) << volta;
            EXPECT_EQ(QDir(prog.file("ARCHIVI")).entryList({"*.BAD"}), copie) << volta;
            EXPECT_EQ(box.testi().value(box.conta() - 1), Msg(384) + ": " + ostacolo + ": " + std::strerror(EISDIR));
        }
        QDir().rmdir(ostacolo);
    }
    const QString giornale = FileArchivio() + "-journal";
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB-journal", "");
    if (SetImmutable(giornale, true)) {
        for (int volta = 0; volta < 2; ++volta) {
            Archivio.reset();
            EXPECT_FALSE(AproArchivio()) << volta;
            EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), dati);
            EXPECT_FALSE(QFileInfo::exists(FileRiparazione()));
            EXPECT_EQ(QDir(prog.file("ARCHIVI")).entryList({"*.BAD"}), copie) << volta;
        }
        SetImmutable(giornale, false);
    } else {
        std::cout << "kept-journal step left out: no file can be made immutable here\n";
    }
    QFile::remove(giornale);

    // The archive a link to a file in a folder that takes no new file: no repair is tried, at
    // every opening, and nothing is left beside it.
    QDir(FileRiparazione() + ".NUOVO").removeRecursively();
    for (const QString& bad : QDir(prog.file("ARCHIVI")).entryList({"*.BAD"}))
        QFile::remove(prog.file("ARCHIVI/" + bad));
    prog.scrivi("ALTROVE/ARCHIVIO.MDB", dati);
    QFile::remove(FileArchivio());
    ASSERT_TRUE(QFile::link(prog.file("ALTROVE/ARCHIVIO.MDB"), FileArchivio()));
    const ClosedFolder chiusa(prog.file("ALTROVE"));
    if (!chiusa.closed()) {
        std::cout << "closed-folder step left out: no folder can be kept from taking a new file here\n";
        return;
    }
    const QString altrove = QFileInfo(prog.file("ALTROVE/ARCHIVIO.MDB")).canonicalPath();
    for (int volta = 0; volta < 2; ++volta) {
        Archivio.reset();
        EXPECT_FALSE(AproArchivio()) << volta;
        // The box names the folder that takes no file, with the system's reason.
        EXPECT_TRUE(box.testi().value(box.conta() - 1).startsWith(Msg(384) + ": " + altrove + ": "))
            << box.testi().value(box.conta() - 1).toStdString();
        EXPECT_EQ(QDir(prog.file("ARCHIVI")).entryList(QDir::Files), QStringList({"ARCHIVIO.MDB"})) << volta;
        EXPECT_EQ(prog.leggi("ALTROVE/ARCHIVIO.MDB"), dati);
    }
}

TEST_F(SicurezzaArchivio, InterruptedRepairIsFinishedNotReplacedByAnEmptyArchive)
{
    const QMap<QString, QString> originali = Riempio(50);
    ASSERT_TRUE(QFile::copy(FileArchivio(), prog.file("ALTRO.MDB")));
    ASSERT_TRUE(QFile::rename(FileArchivio(), prog.file("ARCHIVI/ARCHIVIO.REP")));
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    EXPECT_FALSE(QFile::exists(prog.file("ARCHIVI/ARCHIVIO.REP")));
    EXPECT_EQ(Leggo(), originali);

    // A half-made work file is no archive: a new one is created and the work file is left.
    QFile::remove(FileArchivio());
    prog.scrivi("ARCHIVI/ARCHIVIO.REP", "SQLite format 3");
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    EXPECT_TRUE(Leggo().isEmpty());
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.REP"), QByteArray("SQLite format 3"));

    // A link at the work file's name, to somebody's sound archive, is no repair of ours: a new
    // archive is created, and the link and the file it leads to stay.
    QFile::remove(FileArchivio());
    QFile::remove(prog.file("ARCHIVI/ARCHIVIO.REP"));
    ASSERT_TRUE(QFile::link(prog.file("ALTRO.MDB"), prog.file("ARCHIVI/ARCHIVIO.REP")));
    const QByteArray altro = prog.leggi("ALTRO.MDB");
    CreoArchivio();
    EXPECT_EQ(Archivio.ErroreCreazione, 0);
    EXPECT_TRUE(Leggo().isEmpty());
    EXPECT_FALSE(QFileInfo(FileArchivio()).isSymLink());
    EXPECT_TRUE(QFileInfo(prog.file("ARCHIVI/ARCHIVIO.REP")).isSymLink());
    EXPECT_EQ(prog.leggi("ALTRO.MDB"), altro);

    // The archive a link whose end is gone (a share's file renamed, a stick that holds another
    // folder), with a sound work file of an earlier repair beside it: an archive that cannot
    // be reached is said so, with the path and the system's reason. Nothing is made at the
    // link's end or beside it, and the work file does not take the archive's place.
    QFile::remove(FileArchivio());
    QFile::remove(prog.file("ARCHIVI/ARCHIVIO.REP"));
    ASSERT_TRUE(QFile::copy(prog.file("ALTRO.MDB"), FileRiparazione()));
    ASSERT_TRUE(QDir().mkpath(prog.file("ALTROVE")));
    ASSERT_TRUE(QFile::link(prog.file("ALTROVE/ARCHIVIO.MDB"), FileArchivio()));
    const QStringList prima = FileArchivi();
    RegistroBox box;
    EXPECT_FALSE(AproArchivio());
    EXPECT_EQ(box.testi(), QStringList({Msg(385) + ": " + FileArchivio() + ": " + std::strerror(ENOENT)}));
    EXPECT_EQ(Archivio.DbArchivio, nullptr);
    EXPECT_EQ(FileArchivi(), prima);
    EXPECT_TRUE(QDir(prog.file("ALTROVE")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.REP"), altro);
    EXPECT_TRUE(QFileInfo(FileArchivio()).isSymLink());

    // The whole folder a link whose end is gone (a share not mounted): the same, with the folder.
    const QString cartella = Files::PercorsoApp("ARCHIVI");
    QDir(cartella).removeRecursively();
    ASSERT_TRUE(QFile::link(prog.file("CONDIVISA"), cartella));
    Archivio.reset();
    EXPECT_FALSE(AproArchivio());
    EXPECT_EQ(box.testi().value(1), Msg(385) + ": " + cartella + ": " + std::strerror(ENOENT));
    EXPECT_FALSE(QFileInfo::exists(prog.file("CONDIVISA")));
    EXPECT_TRUE(QFileInfo(cartella).isSymLink());
}

TEST_F(SicurezzaArchivio, KilledWriterLeavesEveryCommittedRecord)
{
    CreoArchivio();
    for (int giro = 0; giro < 3; ++giro) {
        int tubo[2];
        ASSERT_EQ(pipe(tubo), 0);
        const pid_t figlio = fork();
        ASSERT_GE(figlio, 0);
        if (figlio == 0) {
            close(tubo[0]);
            try {
                auto db = Db::Database::Apri(FileArchivio());
                auto rs = db->ApriTabella("CLIENTI");
                for (int i = 0;; ++i) {
                    AggiungoCliente(*rs, QString("K%1-%2").arg(giro).arg(i), QString("UCCISO %1").arg(i));
                    // Reported only after Update has returned: the record is committed.
                    if (write(tubo[1], &i, sizeof i) != sizeof i)
                        _exit(2);
                }
            } catch (...) {
                _exit(1);
            }
        }
        close(tubo[1]);
        int ultimo = -1, letto = 0;
        while (ultimo < 30 + giro * 40 && read(tubo[0], &letto, sizeof letto) == sizeof letto)
            ultimo = letto;
        kill(figlio, SIGKILL);
        while (read(tubo[0], &letto, sizeof letto) == sizeof letto)
            ultimo = letto;
        int stato = 0;
        waitpid(figlio, &stato, 0);
        close(tubo[0]);
        ASSERT_TRUE(WIFSIGNALED(stato));
        ASSERT_GE(ultimo, 30);

        CreoArchivio();
        EXPECT_EQ(Archivio.ErroreCreazione, 0);
        EXPECT_FALSE(Archivio.Riparato);
        const QMap<QString, QString> righe = Leggo();
        for (int i = 0; i <= ultimo; ++i)
            EXPECT_EQ(righe.value(ChiaveTarga(QString("K%1-%2").arg(giro).arg(i))), QString("UCCISO %1").arg(i)) << i;
    }

    // The archive held by a screen stays held after its saves: another process that opens it
    // as the program does is refused with 3045, and a write through the engine from another
    // process is refused as locked. That process is started before the archive is opened
    // here, so it shares nothing of this one's engine; it reports by its exit code.
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    const pid_t figlio = fork();
    ASSERT_GE(figlio, 0);
    if (figlio == 0) {
        close(tubo[1]);
        char via = 0;
        if (read(tubo[0], &via, 1) != 1)
            _exit(64);
        int esito = 0;
        try {
            Db::Database::Apri(FileArchivio());
            esito |= 1;
        } catch (const Db::ErroreDb& e) {
            if (e.Numero != Db::Err::InUso)
                esito |= 2;
        }
        sqlite3* altro = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(FileArchivio()).constData(), &altro, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            esito |= 4;
        else if ((sqlite3_exec(altro, "CREATE TABLE ESTRANEA (A)", nullptr, nullptr, nullptr) & 0xff) != SQLITE_BUSY)
            esito |= 8;
        sqlite3_close_v2(altro);
        _exit(esito);
    }
    close(tubo[0]);
    CreoEApro();
    AggiungoCliente(*Archivio.RsClienti, "DOPO", "SALVATO PRIMA");
    Archivio.RsClienti->MoveFirst();
    Archivio.RsClienti->Edit();
    Archivio.RsClienti->Imposta("NOTE", "SALVATO DOPO");
    Archivio.RsClienti->Update();
    ASSERT_EQ(write(tubo[1], "x", 1), 1);
    close(tubo[1]);
    int stato = 0;
    ASSERT_TRUE(FineFiglio(figlio, stato)) << "the other process did not end";
    ChiudoArchivio();
    ASSERT_TRUE(WIFEXITED(stato));
    EXPECT_EQ(WEXITSTATUS(stato), 0) << "1 opened, 2 another failure than 3045, 4 not opened by the engine, "
                                        "8 its write not refused as locked";
    EXPECT_FALSE(Db::Database::Apri(FileArchivio())->EsisteTabella("ESTRANEA"));

    // The archive given a second name (a hard link from another workstation's folder): the
    // engine keeps a journal beside each name, so what a writer killed through one name left
    // would be played back over what was saved through the other. It is opened by neither
    // name, before anything beside them is read: said with the path and the reason, nothing
    // written.
    const QString secondo = prog.file("SECONDO.MDB");
    ASSERT_EQ(::link(QFile::encodeName(FileArchivio()).constData(), QFile::encodeName(secondo).constData()), 0);
    prog.scrivi("ARCHIVI/ARCHIVIO.MDB-journal", QByteArray(2048, '\x5a'));
    const QByteArray archivio = prog.leggi("ARCHIVI/ARCHIVIO.MDB");
    const QStringList prima = FileArchivi();
    Archivio.reset();
    RegistroBox box;
    EXPECT_FALSE(AproArchivio());
    EXPECT_EQ(box.testi(), QStringList({Msg(385) + ": " + FileArchivio() +
                                        ": the file has 2 names (hard links); keep one and make the others symbolic links"}));
    EXPECT_EQ(Archivio.DbArchivio, nullptr);
    int numero = 0;
    try {
        Db::Database::Apri(secondo);
    } catch (const Db::ErroreDb& e) {
        numero = e.Numero;
    }
    EXPECT_EQ(numero, Db::Err::PercorsoInvalido);
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB"), archivio);
    EXPECT_EQ(prog.leggi("ARCHIVI/ARCHIVIO.MDB-journal"), QByteArray(2048, '\x5a'));
    EXPECT_EQ(FileArchivi(), prima);
}

} // namespace
