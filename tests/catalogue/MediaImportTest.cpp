// Imports of model, rail and software blocks from the demo installer media.
#include "catalogue/Catalogue.h"
#include "catalogue/MediaImport.h"
#include "demodata/lib/DemoData.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads a whole file and gives an empty array when it cannot be opened, so to callers a missing
// file and an empty one look the same; tests compare the result with the bytes they expect.
QByteArray Leggo(const QString& p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, so a test can write a file deep in a media tree in one call; a
// failed open stops only this helper, since a fatal assertion in a void function just returns from
// it.
void Scrivo(const QString& p, const QByteArray& d)
{
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(d);
}

// A file whose name is raw bytes that need not decode (folders created first).
void ScrivoNomeGrezzo(const QString& cartella, const QByteArray& nome)
{
    QDir().mkpath(cartella);
    // The name is joined as bytes and passed to the POSIX open, so bytes that do not decode reach
    // the file system as they are instead of going through a QString.
    const int fd = ::open((QFile::encodeName(cartella) + "/" + nome).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // One byte is written so the file is not empty and a name fault, not an empty file, is what
    // the import meets.
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

// A value file of n value lines under a comment line.
QByteArray Mappa(int n, const QByteArray& valore = "000123")
{
    // Mappa(2) gives "* MAP\r\n000123\r\n000123\r\n": 7 bytes of comment plus 8 bytes for each
    // six-digit value and its CR LF, 23 in all.
    QByteArray m = "* MAP\r\n";
    for (int i = 0; i < n; ++i)
        m += valore + "\r\n";
    return m;
}

// The result of LeggoCatalogo is not checked; callers see only the list of records, so a catalogue
// that cannot be read shows up as a wrong count.
QList<RecordCatalogo> Letto(const QString& marca)
{
    QList<RecordCatalogo> r;
    LeggoCatalogo(PercorsoCatalogo(marca), r);
    return r;
}

// Returns a pointer into the list passed in, which must outlive it; the first record whose model
// text equals the key wins, and nullptr means none did.
const RecordCatalogo* Cerca(const QList<RecordCatalogo>& rr, const QString& chiave)
{
    for (const RecordCatalogo& r : rr)
        if (r.ModelloTesto() == chiave)
            return &r;
    return nullptr;
}

// Each test starts from a fresh program folder holding the demo program data and a fresh media
// folder holding the demo installer media, both written in SetUp.
class ImportoDaSupporto : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString errore;
        // If the demo data cannot be written the test stops here with the reason, instead of
        // failing later for a cause it does not show.
        ASSERT_TRUE(DemoData::ScrivoProgramma(prog.path(), &errore)) << errore.toStdString();
        ASSERT_TRUE(DemoData::ScrivoSupporto(media.path(), &errore)) << errore.toStdString();
    }
    // A path on the media, joined with '/' whatever separator the block files use.
    QString M(const QString& rel) const { return media.path() + "/" + rel; }
    // A model update file of its own on the media, with a slot folder for each block.
    void FileModelli(const QByteArray& testo) { Scrivo(M("TEST.DAT"), testo); }
    // One keyword line as the demo data library writes it, so hand-made blocks match the media's
    // own format.
    static QByteArray K(const char* k, const QByteArray& v) { return DemoData::RigaChiave(k, v); }
    // One block for model KEYX of make `marca` using slot 1.
    static QByteArray BloccoX(const QByteArray& marca)
    {
        // Uses slot 1 only, so the tests that use it create just the media folder
        // <make>/KEYX/CENTRAL1; a slot whose folder is missing fails the block.
        return K("MARCA", marca) + K("MODELLO", "KEYX") + K("DESCRIZIONE_MODELLO", "MODEL X")
               + K("VALVOLE_DA_MONTARE", "4") + K("VERSIONE_CENTR_BENZ", "1") + K("CENTRALINA_BENZINA", "E1")
               + K("TIPO_IMPIANTO", "G") + "END\r\n";
    }

    // The program folder the imports write into; its files are read back through leggi and file.
    CartellaProgramma prog;
    QTemporaryDir media;
};

} // namespace

// The Sostituibili check comes first and is run both read-only and writable, then the whole demo
// models file is imported once.
TEST_F(ImportoDaSupporto, DemoModelsAreAppendedReplacedAndSorted)
{
    // Taken before the import so the BOREAS count can show that a record was replaced, not added.
    const int primaBoreas = Letto("BOREAS").size();
    // A catalogue the update replaces, made read-only, is found before anything is written
    // and named with the reason.
    const QByteArray catalogo = QFile::encodeName(prog.file("AURELIA.PRN"));
    ASSERT_EQ(::chmod(catalogo, 0444), 0);
    QString perche;
    // Sostituibili takes the update file names and the media folder and puts the reason in perche
    // when it refuses.
    EXPECT_FALSE(Sostituibili({QString::fromLatin1(DemoData::NomeFileModelli())}, media.path(), perche));
    EXPECT_TRUE(perche.contains(prog.file("AURELIA.PRN") + ": " + QString::fromLocal8Bit(std::strerror(EACCES))))
        << perche.toStdString();
    ASSERT_EQ(::chmod(catalogo, 0644), 0);
    // With the permission restored the same check passes, so the refusal above came from the
    // read-only catalogue alone.
    EXPECT_TRUE(Sostituibili({QString::fromLatin1(DemoData::NomeFileModelli())}, media.path(), perche));
    ASSERT_EQ(ImportoModelli(QString::fromLatin1(DemoData::NomeFileModelli()), media.path()), Importo::Fatto);

    // Appended with the block's default flag "G" for its one slot.
    const QList<RecordCatalogo> aurelia = Letto("AURELIA");
    ASSERT_EQ(aurelia.size(), 4);
    // Tipo holds one flag character for each of three slots; a blank marks a slot the record does
    // not use.
    EXPECT_EQ(aurelia.first().ModelloTesto(), "ALBA10");  // sorted by description
    EXPECT_EQ(aurelia.first().Tipo, QByteArray("GM "));
    EXPECT_EQ(aurelia.first().CentralinaTesto(1), "PETRONIX P3");

    // Replaced in place: stored "G" and imported "M" merge to "E"; the count stays.
    const QList<RecordCatalogo> boreas = Letto("BOREAS");
    EXPECT_EQ(boreas.size(), primaBoreas);
    const RecordCatalogo* t = Cerca(boreas, "TUNDRA18T");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->DescrizioneTesto(), "BOREAS TUNDRA 1.8 TURBO GT");
    EXPECT_EQ(t->Tipo, QByteArray("E  "));

    // A new make.
    const QList<RecordCatalogo> delfino = Letto("DELFINO");
    ASSERT_EQ(delfino.size(), 1);
    EXPECT_EQ(delfino[0].Tipo, QByteArray("GME"));
    EXPECT_EQ(delfino[0].CentralinaTesto(3), "FUELTEK MK4");

    // The legacy catalogue is converted before the new record is written.
    const QByteArray caldera = prog.leggi("CALDERA.PRN");
    // Each converted record is 182 bytes: 41 description, 4 valves, 120 slot data, 12 key, 3 flags
    // and CR LF, so 3 records make 546 bytes.
    ASSERT_EQ(caldera.size(), 3 * 182);
    const QList<RecordCatalogo> cal = Letto("CALDERA");
    EXPECT_EQ(Cerca(cal, "LAVA16")->Tipo, QByteArray("MGG"));
    EXPECT_EQ(Cerca(cal, "MAGMA13")->Tipo, QByteArray("GGG"));
    EXPECT_EQ(Cerca(cal, "FUMO20")->Tipo, QByteArray("E  "));

    // Slot files copied with upper-case names.
    EXPECT_EQ(prog.leggi("DELFINO/MAREA16/CENTRAL2/METANO02.QOX"),
              Leggo(M("DELFINO/MAREA16/CENTRAL2/METANO02.QOX")));
    EXPECT_TRUE(QFileInfo::exists(prog.file("DELFINO/MAREA16/CENTRAL2/MAREA16M.PDF")));
    EXPECT_TRUE(QFileInfo::exists(prog.file("AURELIA/ALBA10/CENTRAL1/LIMITI.TXT")));
}

TEST_F(ImportoDaSupporto, ArrivingStandardMapRemovesItsStaleSRecordForm)
{
    prog.scrivi("BOREAS/TUNDRA18T/CENTRAL1/C_META02.F19", "S0 old\r\n");
    prog.scrivi("BOREAS/TUNDRA18T/CENTRAL1/C_META01.F19", "S0 old\r\n");
    ASSERT_EQ(ImportoModelli(QString::fromLatin1(DemoData::NomeFileModelli()), media.path()), Importo::Fatto);
    // The stale form is found by its number, 02 here, which matches the METANO02 map the media
    // brings.
    EXPECT_FALSE(QFileInfo::exists(prog.file("BOREAS/TUNDRA18T/CENTRAL1/C_META02.F19")));
    // METANO01 lies outside the "METANO02".."METANO99" range.
    EXPECT_TRUE(QFileInfo::exists(prog.file("BOREAS/TUNDRA18T/CENTRAL1/C_META01.F19")));
}

TEST_F(ImportoDaSupporto, StaleSRecordFormThatCannotBeRemovedStopsTheImport)
{
    // Something that is not a file stands where the stale map is: it cannot be removed, so
    // the import must not report success with the old S-record map left in place.
    prog.scrivi("BOREAS/TUNDRA18T/CENTRAL1/C_META02.F19/KEEP", "x");
    // A folder with content where the file is cannot be removed as a file, so the import reports
    // an error.
    EXPECT_EQ(ImportoModelli(QString::fromLatin1(DemoData::NomeFileModelli()), media.path()), Importo::Errore);
    // The folder's content is left alone: a refused removal does not empty the folder either.
    EXPECT_TRUE(QFileInfo::exists(prog.file("BOREAS/TUNDRA18T/CENTRAL1/C_META02.F19/KEEP")));
}

TEST_F(ImportoDaSupporto, StoredFlagsMergeWithTheBlock)
{
    // Stored flags of one record against a block that uses slots 1 and 2 with flag "M".
    struct Caso {
        QByteArray salvati;
        QByteArray attesi;
    };
    // The block puts "M" on slots 1 and 2 and leaves slot 3 alone; so "GGG" gives "EEG", with each
    // G merged with M to E and the third G kept.
    const Caso casi[] = {
        {"GGG", "EEG"}, {"MMM", "MMM"}, {"EEE", "EEE"}, {"   ", "GG "}, {"X?M", "EEM"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.salvati.constData());
        // Built to the 182-byte layout: 41 + 4 + 120 + 12 + 3 flag bytes + CR LF.
        QByteArray rec = QByteArray("MODEL X").leftJustified(41) + "4   " + QByteArray(120, ' ')
                         + QByteArray("KEYX").leftJustified(12) + c.salvati + "\r\n";
        // Rewritten each round, so every case starts from its own stored flags and not from the
        // last result.
        prog.scrivi("ZULU.PRN", rec);
        QDir().mkpath(M("ZULU/KEYX/CENTRAL1"));
        QDir().mkpath(M("ZULU/KEYX/CENTRAL2"));
        // Make and model are in lower case, and the second slot number has a leading space and its
        // flag is "m"; the block must still match ZULU/KEYX and reach slot 2.
        FileModelli(K("MARCA", "zulu") + K("MODELLO", "keyx") + K("DESCRIZIONE_MODELLO", "MODEL X")
                    + K("VALVOLE_DA_MONTARE", "4") + K("VERSIONE_CENTR_BENZ", "1") + K("CENTRALINA_BENZINA", "E1")
                    + K("TIPO_IMPIANTO", "M") + K("VERSIONE_CENTR_BENZ", " 2") + K("CENTRALINA_BENZINA", "E2")
                    + K("TIPO_IMPIANTO", "m") + "END\r\n");
        ASSERT_EQ(ImportoModelli("TEST.DAT", media.path()), Importo::Fatto);
        const QList<RecordCatalogo> z = Letto("ZULU");
        ASSERT_EQ(z.size(), 1);
        EXPECT_EQ(z[0].Tipo, c.attesi);
        EXPECT_EQ(z[0].CentralinaTesto(2), "E2");
    }
}

TEST_F(ImportoDaSupporto, BadBlocksStopTheImportWithoutWriting)
{
    // The model's head keys without MARCA, so each case can put the make, or a fault, before them.
    const QByteArray testa = K("MODELLO", "NEWKEY") + K("DESCRIZIONE_MODELLO", "NEW MODEL") + K("VALVOLE_DA_MONTARE", "4");
    const QByteArray slot1 = K("VERSIONE_CENTR_BENZ", "1") + K("CENTRALINA_BENZINA", "E1") + K("TIPO_IMPIANTO", "G");
    // The slot folder exists on the media, so every case except the last fails because of its
    // block and not because a folder is missing.
    QDir().mkpath(M("NEWMAKE/NEWKEY/CENTRAL1"));
    struct Caso {
        const char* nome;
        QByteArray testo;
        int atteso;
    };
    // Every case expects 1 except "no END", which expects -1. "INIZIO past the system's limit"
    // repeats "A\" 200000 times, a 400000-byte folder name.
    const Caso casi[] = {
        {"keyword without colon", K("MARCA", "NEWMAKE") + "MODELLO\r\n" + testa + slot1 + "END\r\n", 1},
        {"slot number 4", K("MARCA", "NEWMAKE") + testa + K("VERSIONE_CENTR_BENZ", "4") + "END\r\n", 1},
        {"ECU before a slot", K("MARCA", "NEWMAKE") + testa + K("CENTRALINA_BENZINA", "E1") + "END\r\n", 1},
        {"incomplete block", K("MARCA", "NEWMAKE") + K("MODELLO", "NEWKEY") + slot1 + "END\r\n", 1},
        {"no END", K("MARCA", "NEWMAKE") + testa + slot1, -1},
        {"rail catalogue as make", K("MARCA", "valvole") + testa + slot1 + "END\r\n", 1},
        {"staging folder as make", K("MARCA", "Tempor") + testa + slot1 + "END\r\n", 1},
        {"make with a separator", K("MARCA", "../NEWMAKE") + testa + slot1 + "END\r\n", 1},
        {"make is ..", K("MARCA", "..") + testa + slot1 + "END\r\n", 1},
        {"key with a separator", K("MARCA", "NEWMAKE") + K("MODELLO", "A\\B") + K("DESCRIZIONE_MODELLO", "D")
                                     + K("VALVOLE_DA_MONTARE", "4") + slot1 + "END\r\n", 1},
        {"key longer than 12", K("MARCA", "NEWMAKE") + K("MODELLO", "ABCDEFGHIJKLM") + K("DESCRIZIONE_MODELLO", "D")
                                   + K("VALVOLE_DA_MONTARE", "4") + slot1 + "END\r\n", 1},
        {"INIZIO climbing out", K("INIZIO", "..\\..\\X") + K("MARCA", "NEWMAKE") + testa + slot1 + "END\r\n", 1},
        {"INIZIO with a drive", K("INIZIO", "C:\\X") + K("MARCA", "NEWMAKE") + testa + slot1 + "END\r\n", 1},
        {"INIZIO past the system's limit on a path",
         K("INIZIO", QByteArray("A\\").repeated(200000)) + K("MARCA", "NEWMAKE") + testa + slot1 + "END\r\n", 1},
        {"missing slot folder", K("MARCA", "NEWMAKE") + testa + slot1 + K("VERSIONE_CENTR_BENZ", "2")
                                    + K("CENTRALINA_BENZINA", "E2") + "END\r\n", 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        FileModelli(c.testo);
        EXPECT_EQ(ImportoModelli("TEST.DAT", media.path()), c.atteso);
        // Each place a bad make could lead to is checked: the new make's catalogue, the rail
        // catalogue, the staging catalogue and a catalogue one level above the program folder.
        EXPECT_FALSE(QFileInfo::exists(prog.file("NEWMAKE.PRN")));
        EXPECT_FALSE(QFileInfo::exists(prog.file("VALVOLE.PRN")) && Leggo(prog.file("VALVOLE.PRN")).contains("NEW MODEL"));
        EXPECT_FALSE(QFileInfo::exists(prog.file("TEMPOR.PRN")));
        EXPECT_FALSE(QFileInfo::exists(QDir(prog.path()).absoluteFilePath("../NEWMAKE.PRN")));
    }
    // An update file that is not on the media also gives 1.
    EXPECT_EQ(ImportoModelli("NOSUCH.DAT", media.path()), 1);
}

TEST_F(ImportoDaSupporto, BlockWithInizioGoesBelowThatFolder)
{
    QDir().mkpath(M("NEWMAKE/NEWKEY/CENTRAL1"));
    Scrivo(M("NEWMAKE/NEWKEY/CENTRAL1/motoro02.qox"), "000001\r\n");
    // INIZIO "\TEMPOR\" puts the whole block under the TEMPOR folder; make, key and flag are in
    // lower case and are stored in upper case, so "g" becomes "G  ".
    FileModelli(K("INIZIO", "\\TEMPOR\\") + K("MARCA", "newmake") + K("MODELLO", "newkey")
                + K("DESCRIZIONE_MODELLO", "New Model") + K("VALVOLE_DA_MONTARE", "4") + K("TIPO_IMPIANTO", "g")
                + K("VERSIONE_CENTR_BENZ", "1") + K("CENTRALINA_BENZINA", "E1") + "END\r\n");
    ASSERT_EQ(ImportoModelli("TEST.DAT", media.path()), Importo::Fatto);
    const QList<RecordCatalogo> r = Letto("TEMPOR/NEWMAKE");
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].DescrizioneTesto(), "New Model");
    EXPECT_EQ(r[0].Tipo, QByteArray("G  "));
    // The map named motoro02.qox on the media arrives as MOTORO02.QOX below TEMPOR/NEWMAKE.
    EXPECT_EQ(prog.leggi("TEMPOR/NEWMAKE/NEWKEY/CENTRAL1/MOTORO02.QOX"), QByteArray("000001\r\n"));
}

TEST_F(ImportoDaSupporto, LinksOnTheMediaAreNeverFollowed)
{
    QDir().mkpath(M("NEWMAKE/NEWKEY/CENTRAL1"));
    Scrivo(media.path() + "/secret.txt", "secret");
    // The slot folder holds a link to a file outside it; copying through it would put that file's
    // bytes into the program folder.
    ASSERT_TRUE(QFile::link(media.path() + "/secret.txt", M("NEWMAKE/NEWKEY/CENTRAL1/LIMITI.TXT")));
    FileModelli(K("MARCA", "NEWMAKE") + K("MODELLO", "NEWKEY") + K("DESCRIZIONE_MODELLO", "D")
                + K("VALVOLE_DA_MONTARE", "4") + K("VERSIONE_CENTR_BENZ", "1") + K("CENTRALINA_BENZINA", "E1")
                + K("TIPO_IMPIANTO", "G") + "END\r\n");
    // Following no link, the import fails the block instead of skipping the file, and nothing is
    // copied.
    EXPECT_EQ(ImportoModelli("TEST.DAT", media.path()), Importo::Errore);
    EXPECT_FALSE(QFileInfo::exists(prog.file("NEWMAKE/NEWKEY/CENTRAL1/LIMITI.TXT")));
}

TEST_F(ImportoDaSupporto, RailsAreOverwrittenByDescriptionOrAppended)
{
    ASSERT_EQ(ImportoValvole("VALVOLE.DAT", media.path()), Importo::Fatto);
    const QByteArray v = prog.leggi("VALVOLE.PRN");
    // Three rail records of 180 bytes: the two installed ones and the one the media adds.
    ASSERT_EQ(v.size(), 3 * 180);
    // The second record, at offset 180, is overwritten because its description matches; only its
    // first 178 bytes are compared, so the last two bytes play no part.
    EXPECT_EQ(v.mid(180, 178), QByteArray("RB2XMODEL_2  RAIL BETA 3 CYLINDERS").leftJustified(178));
    EXPECT_EQ(v.mid(360, 13), QByteArray("RG03MODEL_3  "));
    EXPECT_EQ(prog.leggi("VALVOLE/MODEL_3/TABPWM02.PWM"), DemoData::TabellaPWM());
}

TEST_F(ImportoDaSupporto, RailImportRefusesOtherCataloguesAndTooManyDataFiles)
{
    const QByteArray prima = prog.leggi("VALVOLE.PRN");
    // A media folder for the first case exists, so that case is refused for its make and not for a
    // missing folder.
    QDir().mkpath(M("AURELIA/MODEL_9"));
    struct Caso {
        const char* nome;
        QByteArray testo;
    };
    // "FILE_DATI_4" is a valid key, since ChiaveFileDati accepts "FILE_DATI_1", so the second case
    // lists four data files.
    const Caso casi[] = {
        {"make other than VALVOLE", K("MARCA", "AURELIA") + K("MODELLO", "MODEL_9") + K("DESCR_TIPO_VALVOLE", "X") + "END\r\n"},
        {"four data files", K("MARCA", "VALVOLE") + K("MODELLO", "MODEL_3") + K("FILE_DATI_001", "A")
                                + K("FILE_DATI_002", "B") + K("FILE_DATI_003", "C") + K("FILE_DATI_4", "D") + "END\r\n"},
        {"folder name climbing out", K("MARCA", "VALVOLE") + K("MODELLO", "..") + "END\r\n"},
        {"missing media folder", K("MARCA", "VALVOLE") + K("MODELLO", "MODEL_8") + K("DESCR_TIPO_VALVOLE", "Y") + "END\r\n"},
        {"colon missing", K("MARCA", "VALVOLE") + "CODICE_VALVOLA\r\nEND\r\n"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        Scrivo(M("RAILS.DAT"), c.testo);
        EXPECT_EQ(ImportoValvole("RAILS.DAT", media.path()), Importo::Errore);
        // A refused block leaves the rail catalogue byte for byte as it was, and no folder is made
        // under another make.
        EXPECT_EQ(prog.leggi("VALVOLE.PRN"), prima);
        EXPECT_FALSE(QFileInfo::exists(prog.file("AURELIA/MODEL_9")));
    }
    // A rail copied before a later block fails stays entered in the catalogue.
    Scrivo(M("RAILS.DAT"), K("MARCA", "VALVOLE") + K("MODELLO", "MODEL_3") + K("DESCR_TIPO_VALVOLE", "NEW RAIL") + "END\r\n"
                               + K("MARCA", "VALVOLE") + K("MODELLO", "MODEL_8") + "END\r\n");
    // The first block enters MODEL_3 and the second fails because MODEL_8 has no media folder.
    EXPECT_EQ(ImportoValvole("RAILS.DAT", media.path()), Importo::Errore);
    // The record made for the first block stays: the later failure does not roll it back, and the
    // error is still reported.
    EXPECT_EQ(prog.leggi("VALVOLE.PRN"), prima + CatalogoValvole::Record("", "MODEL_3", "NEW RAIL"));
}

TEST_F(ImportoDaSupporto, SoftwareBlockCopiesTheLastDataFileAndItsDescription)
{
    ASSERT_EQ(ImportoFileDati("SOFTWARE.DAT", media.path()), Importo::Fatto);
    EXPECT_EQ(prog.leggi("SOFTWARE/02/L0AB/L0AB.S19"), Leggo(M("SOFTWARE/02/L0AB/L0AB.S19")));
    EXPECT_EQ(prog.leggi("SOFTWARE/02/L0AB/L0AB.TXT").left(9), QByteArray("ZQ3020460"));

    // Two data files and a description named after the second; second.bin is in lower case on the
    // media.
    Scrivo(M("EXTRA/FAM/NAME/FIRST.BIN"), "first");
    Scrivo(M("EXTRA/FAM/NAME/second.bin"), "second");
    Scrivo(M("EXTRA/FAM/NAME/SECOND.TXT"), "description");
    Scrivo(M("SW2.DAT"), K("INIZIO", "extra") + K("MARCA", "fam") + K("MODELLO", "name") + K("FILE_DATI_001", "first.bin")
                             + K("FILE_DATI_002", "second.bin") + "END\r\n");
    ASSERT_EQ(ImportoFileDati("SW2.DAT", media.path()), Importo::Fatto);
    EXPECT_FALSE(QFileInfo::exists(prog.file("EXTRA/FAM/NAME/FIRST.BIN")));
    // Only the last FILE_DATI file is copied, with its name in upper case, together with the TXT
    // description of that same file.
    EXPECT_EQ(prog.leggi("EXTRA/FAM/NAME/SECOND.BIN"), QByteArray("second"));
    EXPECT_EQ(prog.leggi("EXTRA/FAM/NAME/SECOND.TXT"), QByteArray("description"));
}

TEST_F(ImportoDaSupporto, SoftwareBlockRefusesBadNames)
{
    // A fault of the media leaves no reason: it is the update disk's. A file of the program
    // folder standing where a folder must be made is named with the system's reason.
    Scrivo(M("BLOCKED/02/X/A.S19"), "S0");
    // A plain file named BLOCKED stands where the last case needs a folder.
    prog.scrivi("BLOCKED", "a person's file");
    // Each case is a block and the reason it must leave; an empty reason means the fault is on the
    // media.
    const std::pair<QByteArray, QString> casi[] = {
        {K("MARCA", "02") + K("MODELLO", "X") + K("FILE_DATI_001", "../../ESCAPE") + "END\r\n", ""},
        {K("INIZIO", "..") + K("MARCA", "02") + K("MODELLO", "X") + K("FILE_DATI_001", "A.S19") + "END\r\n", ""},
        {K("MARCA", "02") + K("MODELLO", "X") + "END\r\n", ""},
        {K("MARCA", "02") + K("MODELLO", "X") + K("FILE_DATI_001", "MISSING.S19") + "END\r\n", ""},
        {K("INIZIO", "NEWTREE") + K("MARCA", "02") + K("MODELLO", "X") + K("FILE_DATI_001", "MISSING.S19") + "END\r\n", ""},
        {K("INIZIO", "BLOCKED") + K("MARCA", "02") + K("MODELLO", "X") + K("FILE_DATI_001", "A.S19") + "END\r\n",
         "cannot make " + prog.path() + "/BLOCKED/02: " + QString::fromLocal8Bit(std::strerror(ENOTDIR))},
    };
    for (const auto& [blocco, atteso] : casi) {
        Scrivo(M("SW3.DAT"), blocco);
        // Starts as "not set" so each case shows that the reason was written, even when it is
        // empty.
        QString perche = "not set";
        EXPECT_EQ(ImportoFileDati("SW3.DAT", media.path(), &perche), Importo::Errore) << blocco.constData();
        EXPECT_EQ(perche, atteso) << blocco.constData();
    }
    // The "../../ESCAPE" name put no file beside the program folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(prog.path()).absoluteFilePath("../ESCAPE")));
    // A file the media lacks is looked for before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(prog.file("02")));
    EXPECT_FALSE(QFileInfo::exists(prog.file("NEWTREE")));
}

TEST_F(ImportoDaSupporto, WritesRefusedByTheDiskStopWithoutPartialFiles)
{
    // 500 bytes: the first catalogue rewrite is refused; 10000: the first map copy is.
    prog.scrivi("DELFINO/MAREA16/CENTRAL1/MOTORO01.QOX", "old map\r\n");
    const QByteArray aurelia = prog.leggi("AURELIA.PRN");
    // 500 bytes stops the first catalogue rewrite and 10000 the first map copy.
    for (const rlim_t limite : {rlim_t(500), rlim_t(10000)}) {
        SCOPED_TRACE(limite);
        // The import runs in a child, so the file size limit set below applies to that process
        // only.
        const pid_t figlio = fork();
        ASSERT_GE(figlio, 0);
        if (figlio == 0) {
            // With SIGXFSZ ignored a write past the limit fails with an error the import must
            // handle, instead of killing the child.
            signal(SIGXFSZ, SIG_IGN);
            rlimit r{limite, limite};
            setrlimit(RLIMIT_FSIZE, &r);
            // 10 is added so that negative results still give an exit status in range; _exit runs
            // no destructors, so the child does not delete the temporary folders it shares with
            // this process.
            _exit(ImportoModelli(QString::fromLatin1(DemoData::NomeFileModelli()), media.path()) + 10);
        }
        int stato = 0;
        waitpid(figlio, &stato, 0);
        ASSERT_TRUE(WIFEXITED(stato));
        EXPECT_EQ(WEXITSTATUS(stato), Importo::Errore + 10);
        const QByteArray a = prog.leggi("AURELIA.PRN");
        // AURELIA.PRN is either untouched or whole, with the demo record added: 4 records of 182
        // bytes.
        EXPECT_TRUE(a == aurelia || (a.size() == 4 * 182)) << a.size();
        EXPECT_EQ(prog.leggi("DELFINO/MAREA16/CENTRAL1/MOTORO01.QOX"), QByteArray("old map\r\n"));
        // Every map in the program folder is either the old one or a whole copy.
        QDirIterator it(prog.path(), {"*.QOX"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            const QByteArray d = Leggo(p);
            // A whole demo map is larger than 20000 bytes, a size a copy cut off at 500 or 10000
            // bytes cannot reach.
            EXPECT_TRUE(d == "old map\r\n" || d.size() > 20000) << p.toStdString();
        }
    }
}

TEST_F(ImportoDaSupporto, ReservedMakesAreRefusedWithAnOtherwiseValidMediaFolder)
{
    // Written in mixed case to show that reserved makes are matched whatever their case.
    for (const char* riservata : {"Valvole", "TEMPOR", "software", "PERSONALIZZATE", "Archivi"}) {
        SCOPED_TRACE(riservata);
        const QString nome = QString::fromLatin1(riservata).toUpper();
        // A full media folder for each reserved make, so nothing but the make's name can make the
        // block fail.
        Scrivo(M(nome + "/KEYX/CENTRAL1/LIMITI.TXT"), "limits");
        const QByteArray prima = prog.leggi(nome + ".PRN");
        FileModelli(BloccoX(riservata));
        EXPECT_EQ(ImportoModelli("TEST.DAT", media.path()), Importo::Errore);
        EXPECT_EQ(prog.leggi(nome + ".PRN"), prima);
        EXPECT_FALSE(QFileInfo::exists(prog.file(nome + "/KEYX")));
    }
}

TEST_F(ImportoDaSupporto, StrayBytesInAnInstalledCatalogueNeverCostARecord)
{
    // A make record without its CR LF: 165 + 12 + 3 = 180 bytes.
    const QByteArray zulu = QByteArray("MODEL A").leftJustified(165) + QByteArray("KEYA").leftJustified(12) + "G  ";
    // Description bytes holding Ctrl-Z or CR, which a reader splitting on them would cut in two.
    const QByteArray zulu2 = QByteArray("MODEL B\x1a more").leftJustified(165) + QByteArray("KEYB").leftJustified(12) + "M  ";
    const QByteArray zulu3 = QByteArray("MODEL C\r split").leftJustified(165) + QByteArray("KEYC").leftJustified(12) + "E  ";
    // Rail records whose descriptions hold the same stray bytes, built by CatalogoValvole::Record.
    const QByteArray rail = CatalogoValvole::Record("RA01", "MODEL_1", "RAIL\x1a ALPHA");
    const QByteArray rail2 = CatalogoValvole::Record("RB02", "MODEL_2", "RAIL\r BETA");
    QDir().mkpath(M("ZULU/KEYX/CENTRAL1"));
    Scrivo(M("RAILS.DAT"), K("MARCA", "VALVOLE") + K("MODELLO", "MODEL_3") + K("DESCR_TIPO_VALVOLE", "NEW RAIL") + "END\r\n");
    struct Caso {
        const char* nome;
        const char* file;
        QByteArray contenuto;
        int atteso;
        qsizetype dimensione;   // of the catalogue afterwards; 0: unchanged
    };
    const Caso casi[] = {
        {"make catalogue of whole records", "ZULU.PRN", zulu + "\r\n" + zulu2 + "\r\n" + zulu3 + "\r\n", 0, 4 * 182},
        {"make catalogue with text after a Ctrl-Z", "ZULU.PRN", zulu + "\n\x1a" + zulu2 + "\r\n", 1, 0},
        {"rail catalogue of whole records", "VALVOLE.PRN", rail + rail2, 0, 3 * 180},
        {"rail catalogue with text after a Ctrl-Z", "VALVOLE.PRN", rail.left(178) + "\n\x1a" + rail2, 1, 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        prog.scrivi(c.file, c.contenuto);
        FileModelli(BloccoX("ZULU"));
        const int esito = QByteArray(c.file) == "ZULU.PRN" ? ImportoModelli("TEST.DAT", media.path())
                                                           : ImportoValvole("RAILS.DAT", media.path());
        EXPECT_EQ(esito, c.atteso);
        const QByteArray dopo = prog.leggi(c.file);
        // A dimensione of 0 marks a case that must refuse and leave the catalogue exactly as
        // written.
        if (c.dimensione == 0) {
            EXPECT_EQ(dopo, c.contenuto);
            continue;
        }
        EXPECT_EQ(dopo.size(), c.dimensione);
        // Each installed record is in the result if and only if it was in the input, so no record
        // is lost; rail records are compared on their first 178 bytes.
        for (const QByteArray& r : QByteArrayList{zulu, zulu2, zulu3, rail.left(178), rail2.left(178)})
            EXPECT_EQ(dopo.contains(r), c.contenuto.contains(r)) << r.left(20).constData();
    }
}

TEST_F(ImportoDaSupporto, CutMapNeverReplacesAnInstalledOne)
{
    // The map already installed: 2850 values, different from every map the media brings.
    const QByteArray buona = Mappa(2850, "000777");
    QDir().mkpath(M("ZULU/KEYX/CENTRAL1"));
    struct Caso {
        const char* nome;
        QByteArray mappa;
        int atteso;
    };
    // 2827 values is the least that is accepted and 2826 is refused; a seven-digit value is
    // refused even in a map of full length.
    const Caso casi[] = {
        {"cut to a third", Mappa(950), Importo::Errore},
        {"one value short of the version", Mappa(2826), Importo::Errore},
        {"a value too wide", Mappa(2850, "1234567"), Importo::Errore},
        {"values up to the version", Mappa(2827), Importo::Fatto},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Removed so that the catalogue's presence afterwards shows whether the block was written.
        QFile::remove(prog.file("ZULU.PRN"));
        prog.scrivi("ZULU/KEYX/CENTRAL1/MOTORO02.QOX", buona);
        prog.scrivi("ZULU/KEYX/CENTRAL1/C_GPL02.F19", "S0 map\r\n");
        Scrivo(M("ZULU/KEYX/CENTRAL1/motoro02.qox"), c.mappa);
        FileModelli(BloccoX("ZULU"));
        EXPECT_EQ(ImportoModelli("TEST.DAT", media.path()), c.atteso);
        const bool fatto = c.atteso == Importo::Fatto;
        // On success the new map replaces the installed one, its stale F19 form is removed and
        // ZULU.PRN is made; on failure all three stay as they were.
        EXPECT_EQ(prog.leggi("ZULU/KEYX/CENTRAL1/MOTORO02.QOX"), fatto ? c.mappa : buona);
        EXPECT_NE(QFileInfo::exists(prog.file("ZULU/KEYX/CENTRAL1/C_GPL02.F19")), fatto);
        EXPECT_EQ(QFileInfo::exists(prog.file("ZULU.PRN")), fatto);
    }
}

TEST_F(ImportoDaSupporto, UpdateFileCutShortOrOversizedFailsTheImport)
{
    const QString nome = QString::fromLatin1(DemoData::NomeFileModelli());
    const QByteArray demo = Leggo(M(nome));
    // One line of 1000 stars with CR LF, 1002 bytes.
    const QByteArray blocco = QByteArray(1000, '*') + "\r\n";
    QDir().mkpath(M("ZULU/KEYX/CENTRAL1"));
    struct Caso {
        const char* nome;
        QByteArray testo;
        int atteso;
    };
    // In the second case CR is byte 65535 and LF byte 65536; in the third the demo's first keyword
    // line starts at byte 65532. 67200 lines of 1002 bytes make 67,334,400 bytes, above 64 MiB,
    // 67,108,864 bytes.
    const Caso casi[] = {
        {"last block without its END", demo.left(demo.lastIndexOf("END")), Importo::Errore},
        {"CR LF across the pieces read", QByteArray(65535, '*') + "\r\n" + demo, Importo::Fatto},
        {"keyword line across the pieces read", QByteArray(65530, '*') + "\r\n" + demo, Importo::Fatto},
        {"block over 64 MB", demo + blocco.repeated(67200) + BloccoX("ZULU"), Importo::Errore},
        {"line over 64 MB", demo + QByteArray(Importo::MassimoBlocco + 1, '*'), Importo::Errore},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        FileModelli(c.testo);
        EXPECT_EQ(ImportoModelli("TEST.DAT", media.path()), c.atteso);
    }
    // Two cases import the demo in full, yet AURELIA still holds 4 records: a repeated import
    // replaces its records and adds none.
    EXPECT_EQ(Letto("AURELIA").size(), 4);
}

TEST_F(ImportoDaSupporto, UndecodableNamesAndLinkedDescriptionsFailTheBlock)
{
    QDir().mkpath(M("ZULU/KEYX/CENTRAL1"));
    FileModelli(BloccoX("ZULU"));
    Scrivo(M("RAILS.DAT"), K("MARCA", "VALVOLE") + K("MODELLO", "MODEL_3") + K("DESCR_TIPO_VALVOLE", "NEW RAIL") + "END\r\n");
    Scrivo(M("EXTRA/FAM/NAME/FIRST.BIN"), "first");
    Scrivo(media.path() + "/elsewhere.txt", "not the description");
    Scrivo(M("SW2.DAT"), K("INIZIO", "extra") + K("MARCA", "fam") + K("MODELLO", "name") + K("FILE_DATI_001", "first.bin")
                             + "END\r\n");
    // Taken before the cases, so a rail catalogue untouched by the failed import can be shown at
    // the end.
    const QByteArray valvole = prog.leggi("VALVOLE.PRN");
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        std::function<int()> importo;
    };
    const Caso casi[] = {
        {"map name in a slot folder",
         [&] { ScrivoNomeGrezzo(M("ZULU/KEYX/CENTRAL1"), "MOTORO\xff.QOX"); },
         [&] { return ImportoModelli("TEST.DAT", media.path()); }},
        {"table name in a rail folder",
         [&] { ScrivoNomeGrezzo(M("VALVOLE/MODEL_3"), "TAB\xe9.PWM"); },
         [&] { return ImportoValvole("RAILS.DAT", media.path()); }},
        {"description through a link",
         [&] { ASSERT_TRUE(QFile::link(media.path() + "/elsewhere.txt", M("EXTRA/FAM/NAME/FIRST.TXT"))); },
         [&] { return ImportoFileDati("SW2.DAT", media.path()); }},
        {"description that is a dangling link",
         [&] {
             // Runs after the case above, removing the link it made and putting a link to a
             // missing file in its place.
             ASSERT_TRUE(QFile::remove(M("EXTRA/FAM/NAME/FIRST.TXT")));
             ASSERT_TRUE(QFile::link(media.path() + "/gone.txt", M("EXTRA/FAM/NAME/FIRST.TXT")));
         },
         [&] { return ImportoFileDati("SW2.DAT", media.path()); }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        c.prepara();
        EXPECT_EQ(c.importo(), Importo::Errore);
    }
    // No failed block left anything behind: no ZULU catalogue, an unchanged rail catalogue and no
    // EXTRA tree.
    EXPECT_FALSE(QFileInfo::exists(prog.file("ZULU.PRN")));
    EXPECT_EQ(prog.leggi("VALVOLE.PRN"), valvole);
    EXPECT_FALSE(QFileInfo::exists(prog.file("EXTRA")));
}

TEST(ChiaveFileDati, RangeIsComparedAsText)
{
    // "FILE_DATI_1" is accepted while "FILE_DATI_000" is not, so the number is compared as text
    // and not as a value; an empty or non-digit suffix is refused.
    const std::pair<QByteArray, bool> casi[] = {
        {"FILE_DATI_001", true}, {"FILE_DATI_999", true}, {"FILE_DATI_1", true}, {"FILE_DATI_000", false},
        {"FILE_DATI_", false},   {"FILE_DATI_A", false},  {"MARCA", false},
    };
    for (const auto& [chiave, atteso] : casi)
        EXPECT_EQ(ChiaveFileDati(chiave), atteso) << chiave.constData();
    // The reserved makes are matched whatever their case, as the lower-case and mixed-case names
    // show.
    EXPECT_TRUE(MarcaRiservata("personalizzate"));
    EXPECT_TRUE(MarcaRiservata("Archivi"));
    EXPECT_FALSE(MarcaRiservata("AURELIA"));
}
