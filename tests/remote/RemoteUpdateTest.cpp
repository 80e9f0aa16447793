// Applying a catalogue update staged by the station to the staging catalogue below TEMPOR.
#include "RemoteFixture.h"

#include "catalogue/Catalogue.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <iostream>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A whole map of values (up to the map version and beyond), and a map in S-records.
const QByteArray Valori = QByteArray("000123\r\n").repeated(2850);
const QByteArray MappaS19 = "S1130000285F245F2212226A000424290008237C2A\r\nS9030000FC\r\n";

class RemoteUpdate : public RemoteFixture {
protected:
    void preparo(const QByteArray& record180, const QByteArray& mappa = "MOTORO05", const QByteArray& contenuto = Valori,
                 const QByteArray& limiti = "LIMITS\r\n")
    {
        cartella->scrivi("TEMPOR/AGGMARCA.NEW", gsmsim::RecordAggMarca("FIAT", record180, mappa) + "\r\n");
        cartella->scrivi("TEMPOR/FILEQOX.NEW", contenuto);
        cartella->scrivi("TEMPOR/LIMITI.NEW", limiti);
    }
};

} // namespace

TEST_F(RemoteUpdate, RecordsMergeIntoTheStagingCatalogue)
{
    const QByteArray vecchio = RigaCatalogo("PUNTO 1.2", "PUNTO12", {"OLD ONE", "OLD TWO", "OLD THREE"}, "GGG");
    const QByteArray altro = RigaCatalogo("PANDA", "PANDA1");
    const struct {
        const char* nome;
        QByteArray catalogo;   // "" = none yet
        QByteArray record;
        QByteArray mappa;
        QByteArray attesoCatalogo;
        QString attesaMappa;
    } casi[] = {
        {"first update of a make", "", RigaCatalogo("PUNTO 1.2", "PUNTO12"), "MOTORO05",
         RigaCatalogo("PUNTO 1.2", "PUNTO12") + "\r\n", "TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX"},
        {"a new model is appended", altro + "\r\n", RigaCatalogo("PUNTO 1.2", "PUNTO12"), "C_GPL05",
         altro + "\r\n" + RigaCatalogo("PUNTO 1.2", "PUNTO12") + "\r\n", "TEMPOR/FIAT/PUNTO12/CENTRAL1/C_GPL05.F19"},
        {"blank slots keep the catalogue's names, flags come from the update", vecchio + "\r\n",
         RigaCatalogo("punto 1.2", "PUNTO12", {"", "NEW TWO", ""}, "MEG"), "X1",
         RigaCatalogo("punto 1.2", "PUNTO12", {"OLD ONE", "NEW TWO", "OLD THREE"}, "MEG") + "\r\n",
         "TEMPOR/FIAT/PUNTO12/CENTRAL2/X1"},
        {"keys compared in upper case on both sides", RigaCatalogo("OTHER", "punto12") + "\r\n",
         RigaCatalogo("PUNTO 1.2", "PUNTO12"), "MOTORO05", RigaCatalogo("PUNTO 1.2", "PUNTO12") + "\r\n",
         "TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX"},
        {"a legacy catalogue is converted first", vecchio.left(45) + QByteArray(75, ' ') + "ABC         \r\n",
         RigaCatalogo("PANDA", "PANDA1"), "MOTORO05",
         RigaConvertita(vecchio.left(45) + QByteArray(75, ' ') + "ABC         ") + "\r\n" +
             RigaCatalogo("PANDA", "PANDA1") + "\r\n",
         "TEMPOR/FIAT/PANDA1/CENTRAL1/MOTORO05.QOX"},
    };
    for (const auto& c : casi) {
        QDir(file("TEMPOR")).removeRecursively();
        if (!c.catalogo.isEmpty())
            cartella->scrivi("TEMPOR/FIAT.PRN", c.catalogo);
        const QByteArray mappa = c.mappa.startsWith('C') ? MappaS19 : Valori;
        preparo(c.record, c.mappa, mappa);
        const int avvisi = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(avvisi, QFile::encodeName(file("TEMPOR")).constData(), IN_DELETE);
        EXPECT_EQ(AggiornoDaAssistenza(), -1) << c.nome;
        EXPECT_EQ(Cancellati(avvisi), QStringList({"FILEQOX.NEW", "LIMITI.NEW", "AGGMARCA.OK"}))
            << c.nome << ": the commit mark goes last";
        ::close(avvisi);
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT.PRN")), c.attesoCatalogo) << c.nome;
        EXPECT_EQ(Leggo(file(c.attesaMappa)), mappa) << c.nome;
        EXPECT_EQ(Leggo(QFileInfo(file(c.attesaMappa)).dir().filePath("LIMITI.TXT")), "LIMITS\r\n") << c.nome;
        for (const char* n : {"AGGMARCA.NEW", "AGGMARCA.OK", "FILEQOX.NEW", "LIMITI.NEW", "APPOGGIO.APP"})
            EXPECT_FALSE(QFile::exists(file(QStringLiteral("TEMPOR/") + n))) << c.nome << n;
        QList<RecordCatalogo> letti;
        EXPECT_TRUE(LeggoCatalogo(file("TEMPOR/FIAT.PRN"), letti)) << c.nome;
    }
}

TEST_F(RemoteUpdate, AChangedKeyMovesTheModelFolderUnlessTheNewOneExists)
{
    cartella->scrivi("TEMPOR/FIAT.PRN", RigaCatalogo("PUNTO 1.2", "OLDKEY") + "\r\n");
    cartella->scrivi("TEMPOR/FIAT/OLDKEY/CENTRAL1/MOTORO05.QOX", "old map");
    preparo(RigaCatalogo("PUNTO 1.2", "NEWKEY"));
    EXPECT_EQ(AggiornoDaAssistenza(), -1);
    EXPECT_FALSE(QFile::exists(file("TEMPOR/FIAT/OLDKEY")));
    EXPECT_EQ(Leggo(file("TEMPOR/FIAT/NEWKEY/CENTRAL1/MOTORO05.QOX")), Valori);

    const QByteArray catalogo = RigaCatalogo("PUNTO 1.2", "OLDKEY") + "\r\n";
    cartella->scrivi("TEMPOR/FIAT.PRN", catalogo);
    cartella->scrivi("TEMPOR/FIAT/OLDKEY/x", "x");
    preparo(RigaCatalogo("PUNTO 1.2", "NEWKEY"));
    EXPECT_EQ(AggiornoDaAssistenza(), 0);
    EXPECT_EQ(Leggo(file("TEMPOR/FIAT.PRN")), catalogo);
    EXPECT_TRUE(QFile::exists(file("TEMPOR/FILEQOX.NEW")));
    EXPECT_FALSE(QFile::exists(file("TEMPOR/AGGMARCA.OK"))) << "refused before its commit";
}

TEST_F(RemoteUpdate, FailsWithoutItsFilesOrAnEcuSlot)
{
    // Each refusal is decided before the model folder follows the changed key. inVia, below
    // the model folder that would follow it: a file the setup wrote there is made read-only,
    // else a link to linkTo stands there, else a plain file stands where a folder goes; the
    // refusal names it.
    const struct {
        const char* nome;
        QList<QByteArray> centraline;
        QByteArray mappa, contenuto, limiti;
        QString inVia = {};
        QString linkTo = {};
        bool closed = false;   // inVia is a folder that takes no new file
    } rifiuti[] = {
        {"no petrol ECU", {"", "", ""}, "MOTORO05", Valori, "LIMITS\r\n"},
        {"values short of the map version", {"ECU"}, "MOTORO05", Valori.left(2826 * 8), "LIMITS\r\n"},
        {"a line that is no S-record", {"ECU"}, "C_GPL05", MappaS19 + "S9030000FD\r\n", "LIMITS\r\n"},
        {"an empty S-record map", {"ECU"}, "C_GPL05", "", "LIMITS\r\n"},
        {"empty limits", {"ECU"}, "MOTORO05", Valori, "\r\n\r\n\r\n"},
        {"a read-only map", {"ECU"}, "MOTORO05", Valori, "LIMITS\r\n", "FIAT/OLDKEY/CENTRAL1/MOTORO05.QOX"},
        {"a read-only catalogue", {"ECU"}, "MOTORO05", Valori, "LIMITS\r\n", "FIAT.PRN"},
        {"a file where the slot folder goes", {"", "ECU"}, "MOTORO05", Valori, "LIMITS\r\n", "FIAT/OLDKEY/CENTRAL2"},
        {"a link to a drive not mounted where the slot folder goes", {"", "ECU"}, "MOTORO05", Valori, "LIMITS\r\n",
         "FIAT/OLDKEY/CENTRAL2", "MEDIA/CENTRAL2"},
        {"a link to a drive not mounted at the changed key's folder name", {"ECU"}, "MOTORO05", Valori,
         "LIMITS\r\n", "FIAT/NEWKEY", "MEDIA/NEWKEY"},
        {"a make folder that takes no new name for the model folder", {"ECU"}, "MOTORO05", Valori, "LIMITS\r\n",
         "FIAT", {}, true},
    };
    for (const auto& c : rifiuti) {
        QDir(file("TEMPOR")).removeRecursively();
        cartella->scrivi("TEMPOR/FIAT.PRN", RigaCatalogo("PUNTO", "OLDKEY") + "\r\n");
        cartella->scrivi("TEMPOR/FIAT/OLDKEY/CENTRAL1/MOTORO05.QOX", "old map");
        preparo(RigaCatalogo("PUNTO", "NEWKEY", c.centraline), c.mappa, c.contenuto, c.limiti);
        const QString inVia = c.inVia.isEmpty() ? QString() : file("TEMPOR/" + c.inVia);
        std::optional<ClosedFolder> chiusa;
        if (c.closed) {
            chiusa.emplace(inVia);
            if (!chiusa->closed()) {
                std::cout << c.nome << ": row left out, no folder can be kept from taking a new name here\n";
                continue;
            }
        } else if (!c.linkTo.isEmpty()) {
            QDir().mkpath(QFileInfo(file(c.linkTo)).path());
            QFile::link(file(c.linkTo), inVia);
        } else if (!inVia.isEmpty() && QFileInfo::exists(inVia))
            QFile::setPermissions(inVia, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        else if (!inVia.isEmpty())
            cartella->scrivi("TEMPOR/" + c.inVia, "x");
        auto prima = Elenco(file("TEMPOR"));
        prima.remove("/AGGMARCA.NEW");  // the refused record is dropped, nothing else changes
        QString ostacolo;
        EXPECT_EQ(AggiornoDaAssistenza(&ostacolo), 0) << c.nome;
        EXPECT_EQ(Elenco(file("TEMPOR")), prima) << c.nome;
        EXPECT_EQ(ostacolo.isEmpty(), inVia.isEmpty()) << c.nome;
        EXPECT_TRUE(ostacolo.contains(inVia)) << c.nome << ": " << ostacolo.toStdString();
    }
    QDir(file("TEMPOR")).removeRecursively();
    for (const char* manca : {"AGGMARCA.NEW", "FILEQOX.NEW", "LIMITI.NEW"}) {
        preparo(RigaCatalogo("PUNTO", "PUNTO12"));
        QFile::remove(file(QStringLiteral("TEMPOR/") + manca));
        EXPECT_EQ(AggiornoDaAssistenza(), 0) << manca;
        EXPECT_FALSE(QFile::exists(file("TEMPOR/FIAT.PRN"))) << manca;
    }
}

TEST_F(RemoteUpdate, AKilledTransferLeavesTheOldOrTheNewModelAndSoftware)
{
    // Two versions of a model (key, map, limits) and of a software (records, description)
    // received in turn by a process killed at random moments; the next start finishes what
    // was committed.
    const char* chiave[2] = {"KEYA", "KEYB"};
    const QList<QByteArray> sw[2] = {{"S1130000285F245F2212226A000424290008237C2A", "S9030000FC"}, {"S104000053A8"}};
    QList<QByteArray> mappe[2], scambi[2];
    for (int v = 0; v < 2; ++v) {
        for (int i = 0; i < 2850; ++i)
            mappe[v].append(QByteArray::number(i * (v + 2)).rightJustified(6, '0'));
        scambi[v] = gsmsim::ScambioCatalogo(gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO", chiave[v]), "MOTORO05"),
                                            mappe[v], 500, {chiave[v]})
                    + gsmsim::ScambioSoftware("05\\ABCD\\ABCD", sw[v], 9, chiave[v]);
    }
    auto ricevo = [this](const QList<QByteArray>& testi) { inStato(GSM_CONNESSO); for (const QByteArray& t : testi) stazione(t); };
    // Files a person keeps beside the software are no transfer's: every start leaves them.
    cartella->scrivi("SOFTWARE/02/KERNEL/K1.TXT", "K1\r\n");
    cartella->scrivi("SOFTWARE/02/KERNEL/K1.TXT.PART", "MINE\r\n");
    cartella->scrivi("SOFTWARE/02/MYSW/MYSW.S19.PART", "S9030000FC");
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.TXT.PART", "MINE\r\n");
    const auto personali = Elenco(file("SOFTWARE/02"));
    ricevo(scambi[0]);
    QRandomGenerator caso(12345);
    for (int giro = 0, v = 0; giro < 100; ++giro) {
        const pid_t figlio = fork();
        ASSERT_GE(figlio, 0);
        for (int i = v + 1; figlio == 0; ++i)
            ricevo(scambi[i % 2]);
        usleep(1000 + caso.bounded(60000));
        kill(figlio, SIGKILL);
        waitpid(figlio, nullptr, 0);
        RiordinoDopoInterruzione();
        v = Leggo(file("TEMPOR/FIAT.PRN")).contains("KEYB") ? 1 : 0;
        const QString modello = QStringLiteral("TEMPOR/FIAT/") + chiave[v];
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT.PRN")), RigaCatalogo("PUNTO", chiave[v]) + "\r\n") << giro;
        EXPECT_EQ(Leggo(file(modello + "/CENTRAL1/MOTORO05.QOX")), mappe[v].join("\r\n") + "\r\n") << giro;
        EXPECT_EQ(Leggo(file(modello + "/CENTRAL1/LIMITI.TXT")), QByteArray(chiave[v]) + "\r\n") << giro;
        EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("TEMPOR/FIAT/") + chiave[1 - v]))) << giro;
        const int w = Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT")) == "KEYB\r\n" ? 1 : 0;
        EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), sw[w].join("\r\n")) << giro;
        const QStringList software = QDir(file("SOFTWARE/05/ABCD")).entryList(QDir::Files);
        EXPECT_EQ(software.size(), 3) << giro << ": " << software.join(' ').toStdString();
        EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT.PART")), "MINE\r\n") << giro;
        EXPECT_EQ(Elenco(file("SOFTWARE/02")), personali) << giro;
    }

    // A write error after the commit (the catalogue may not grow past 1000 bytes) stops an
    // update of AURELIA BREZZA12 half-way. While the error lasts the next update is refused
    // and stages nothing over it; then it finishes BREZZA12 first, and a start keeps both.
    QByteArray aurelia;
    for (int i = 0; i < 8; ++i)
        aurelia += RigaCatalogo("MODEL " + QByteArray::number(i), "K" + QByteArray::number(i)) + "\r\n";
    cartella->scrivi("TEMPOR/AURELIA.PRN", aurelia + RigaCatalogo("BREZZA", "BREZZA12", {"OLD ECU"}) + "\r\n");
    cartella->scrivi("TEMPOR/AURELIA/BREZZA12/CENTRAL1/C_GPL05.F19", "old map");
    const QByteArray brezza = RigaCatalogo("BREZZA", "BREZZA12", {"NEW ECU"});
    const QList<QByteArray> righe = gsmsim::Righe(MappaS19);
    const auto primo = gsmsim::ScambioCatalogoS19(gsmsim::RecordAggMarca("AURELIA", brezza, "C_GPL05"), righe, {"NEW"});
    const auto secondo = gsmsim::ScambioCatalogoS19(
        gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PANDA", "PANDA1"), "C_GPL05"), righe, {"PANDA"});
    rlimit vecchio{};
    ::getrlimit(RLIMIT_FSIZE, &vecchio);
    const auto segnale = ::signal(SIGXFSZ, SIG_IGN);
    rlimit stretto = vecchio;
    stretto.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &stretto);
    inStato(GSM_CONNESSO);
    modem.clear();
    for (const QByteArray& t : primo.mid(0, primo.size() - 1))
        stazione(t);
    const QString fl9 = d->Informo->text();
    for (const QByteArray& t : QList<QByteArray>{primo.back()} + secondo.mid(0, 2))
        stazione(t);
    const QString informo = d->Informo->text();
    for (const QByteArray& t : {secondo[2], QByteArray("FT1001000001")})
        stazione(t);
    ::setrlimit(RLIMIT_FSIZE, &vecchio);
    ::signal(SIGXFSZ, segnale);
    EXPECT_EQ(modem.mid(modem.size() - 6),
              Risposte({"fl9ko01", "s01ok", "s00ok", "ft0ko01", "ft2ko01", "ft1ko01"}));
    // The file that stops the committed update is named, and the write's reason follows it.
    const QString catalogo = QDir::toNativeSeparators(file("TEMPOR/AURELIA.PRN"));
    const QString perche = ": cannot write " + catalogo + ": " + std::strerror(EFBIG);
    EXPECT_EQ(fl9, Msg(345) + perche);
    EXPECT_EQ(informo, Msg(341) + perche);
    EXPECT_EQ(d->Informo->text(), informo) << "the blocks refused leave it on the screen";
    modem.clear();
    ricevo(secondo);
    EXPECT_EQ(modem, Risposte({"s00ok", "ft0ok", "ft2ok", "ft8ok", "fl9ok", "s01ok"}));
    for (int avvio = 0; avvio < 2; ++avvio) {
        if (avvio)
            RiordinoDopoInterruzione();
        const char* quando = avvio ? "after a start" : "after the next update";
        EXPECT_EQ(Leggo(file("TEMPOR/AURELIA.PRN")), aurelia + brezza + "\r\n") << quando;
        EXPECT_EQ(Leggo(file("TEMPOR/AURELIA/BREZZA12/CENTRAL1/C_GPL05.F19")), MappaS19) << quando;
        EXPECT_EQ(Leggo(file("TEMPOR/AURELIA/BREZZA12/CENTRAL1/LIMITI.TXT")), "NEW\r\n") << quando;
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT/PANDA1/CENTRAL1/LIMITI.TXT")), "PANDA\r\n") << quando;
        for (const char* n : {"AGGMARCA.NEW", "AGGMARCA.OK", "FILEQOX.NEW", "LIMITI.NEW"})
            EXPECT_FALSE(QFile::exists(file(QStringLiteral("TEMPOR/") + n))) << quando << n;
    }

    // A committed update whose map the disk refuses at its first byte (no file may grow):
    // the next exchange is refused at FT0 naming the map and the system's reason, which stays
    // on the screen while its blocks are refused, and FL9 ends it with 345 naming them again.
    // Once the disk takes it, the next exchange finishes that update first.
    const QByteArray mappaNuova = "S104000053A8\r\n" + MappaS19;
    cartella->scrivi("TEMPOR/AGGMARCA.OK", gsmsim::RecordAggMarca("AURELIA", brezza, "C_GPL05") + "\r\n");
    cartella->scrivi("TEMPOR/FILEQOX.NEW", mappaNuova);
    cartella->scrivi("TEMPOR/LIMITI.NEW", "NEWER\r\n");
    stretto.rlim_cur = 0;
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &stretto);
    inStato(GSM_CONNESSO);
    modem.clear();
    QStringList shown;
    for (const QByteArray& t : secondo) {
        stazione(t);
        shown << d->Informo->text();
    }
    ::setrlimit(RLIMIT_FSIZE, &vecchio);
    ::signal(SIGXFSZ, segnale);
    EXPECT_EQ(modem, Risposte({"s00ok", "ft0ko01", "ft2ko01", "ft8ko01", "fl9ko01", "s01ok"}));
    const QString mappa = file("TEMPOR/AURELIA/BREZZA12/CENTRAL1/C_GPL05.F19");
    const QString cause = shown.value(1).mid(Msg(341).size());
    EXPECT_TRUE(cause.startsWith(": ") && cause.contains(QDir::toNativeSeparators(mappa))
                && cause.endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << shown.value(1).toStdString();
    EXPECT_EQ(shown.mid(1, 4), QStringList({Msg(341) + cause, Msg(341) + cause, Msg(341) + cause, Msg(345) + cause}));
    modem.clear();
    ricevo(secondo);
    EXPECT_EQ(modem, Risposte({"s00ok", "ft0ok", "ft2ok", "ft8ok", "fl9ok", "s01ok"}));
    EXPECT_EQ(Leggo(mappa), mappaNuova);
    EXPECT_EQ(Leggo(file("TEMPOR/AURELIA/BREZZA12/CENTRAL1/LIMITI.TXT")), "NEWER\r\n");

    // A staged file the disk will not remove for a moment once the update is in place, or the
    // catalogue's rename refused once (another program holding it): the exchange tries the
    // finishing step again before it answers, and ends with the whole update in place.
    for (int caso = 0; caso < 2; ++caso) {
        if (caso == 0)
            RimozioneFallisceUnaVolta(file("TEMPOR/LIMITI.NEW"));
        else
            RenameOntoFailsOnce(file("TEMPOR/FIAT.PRN"));
        const QByteArray ecu = "ECU " + QByteArray::number(caso);
        modem.clear();
        ricevo(gsmsim::ScambioCatalogoS19(gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PANDA", "PANDA1", {ecu}), "C_GPL05"),
                                          righe, {ecu}));
        EXPECT_EQ(modem, Risposte({"s00ok", "ft0ok", "ft2ok", "ft8ok", "fl9ok", "s01ok"})) << caso;
        EXPECT_TRUE(Leggo(file("TEMPOR/FIAT.PRN")).contains(RigaCatalogo("PANDA", "PANDA1", {ecu}) + "\r\n")) << caso;
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT/PANDA1/CENTRAL1/LIMITI.TXT")), ecu + "\r\n") << caso;
        EXPECT_EQ(QDir(file("TEMPOR")).entryList(QDir::Files), QStringList({"AURELIA.PRN", "FIAT.PRN"})) << caso;
    }

    // A folder where BREZZA12's limits go refuses its update before the commit, named on the
    // screen. The next update, of another make, is done at once; and after a start, even one
    // that finds only the clean-up left of a committed update (killed between the removals
    // of its map and of its limits). The folder stays where it was.
    const QString cartellaLimiti = file("TEMPOR/AURELIA/BREZZA12/CENTRAL1/LIMITI.TXT");
    QFile::remove(cartellaLimiti);
    cartella->scrivi("TEMPOR/AURELIA/BREZZA12/CENTRAL1/LIMITI.TXT/x", "x");
    for (int avvio = 0; avvio < 2; ++avvio) {
        modem.clear();
        ricevo(primo);
        EXPECT_EQ(modem.mid(modem.size() - 2), Risposte({"fl9ko01", "s01ok"})) << avvio;
        EXPECT_TRUE(d->Informo->text().startsWith(Msg(345) + ": ")) << avvio;
        EXPECT_TRUE(d->Informo->text().contains(QDir::toNativeSeparators(cartellaLimiti))) << avvio;
        EXPECT_FALSE(QFile::exists(file("TEMPOR/AGGMARCA.OK"))) << avvio;
        if (avvio) {
            cartella->scrivi("TEMPOR/AGGMARCA.OK", gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PANDA", "PANDA1"), "C_GPL05"));
            cartella->scrivi("TEMPOR/LIMITI.NEW", "PANDA\r\n");
            QFile::remove(file("TEMPOR/FILEQOX.NEW"));
            RiordinoDopoInterruzione();
            EXPECT_EQ(QDir(file("TEMPOR")).entryList(QDir::Files), QStringList({"AURELIA.PRN", "FIAT.PRN"}));
        }
        const QByteArray limiti = "PANDA " + QByteArray::number(avvio);
        modem.clear();
        ricevo(gsmsim::ScambioCatalogoS19(gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PANDA", "PANDA1"), "C_GPL05"),
                                          righe, {limiti}));
        EXPECT_EQ(modem, Risposte({"s00ok", "ft0ok", "ft2ok", "ft8ok", "fl9ok", "s01ok"})) << avvio;
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT/PANDA1/CENTRAL1/LIMITI.TXT")), limiti + "\r\n") << avvio;
        EXPECT_EQ(Leggo(cartellaLimiti + "/x"), "x") << avvio;
        EXPECT_EQ(Leggo(file("TEMPOR/AURELIA.PRN")), aurelia + brezza + "\r\n") << avvio;
    }

    // PANDA1's limits, and then ABCD's description, a link into a folder that is not there (a
    // drive not mounted): the update, and the transfer, are refused before their commit naming
    // the link, and the files stay as they were. The next update and the next transfer are
    // done at once, and after a start.
    QDir(cartellaLimiti).removeRecursively();
    const QString assente = file("ABSENT/DRIVE");
    const QString limitiPanda = file("TEMPOR/FIAT/PANDA1/CENTRAL1/LIMITI.TXT");
    const QString txtAbcd = file("SOFTWARE/05/ABCD/ABCD.TXT");
    const QByteArray s19Abcd = Leggo(file("SOFTWARE/05/ABCD/ABCD.S19"));
    QFile::remove(limitiPanda);
    ASSERT_TRUE(QFile::link(assente + "/LIMITI.TXT", limitiPanda));
    QFile::remove(txtAbcd);
    ASSERT_TRUE(QFile::link(assente + "/ABCD.TXT", txtAbcd));
    const auto panda = gsmsim::ScambioCatalogoS19(
        gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PANDA", "PANDA1", {"LINKED"}), "C_GPL05"), righe, {"LINKED"});
    const QList<QByteArray> efgh = gsmsim::ScambioSoftware("05\\EFGH\\EFGH", sw[0], 9, "EFGH");
    for (int avvio = 0; avvio < 2; ++avvio) {
        modem.clear();
        ricevo(panda);
        EXPECT_EQ(modem.mid(modem.size() - 2), Risposte({"fl9ko01", "s01ok"})) << avvio;
        EXPECT_TRUE(d->Informo->text().contains(QDir::toNativeSeparators(limitiPanda))) << d->Informo->text().toStdString();
        EXPECT_FALSE(QFile::exists(file("TEMPOR/AGGMARCA.OK"))) << avvio;
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT/PANDA1/CENTRAL1/C_GPL05.F19")), MappaS19) << avvio;
        modem.clear();
        ricevo(gsmsim::ScambioSoftware("05\\ABCD\\ABCD", sw[avvio], 9, "LINKED"));
        EXPECT_TRUE(modem.contains(Risposta("fp9ko01"))) << avvio;
        EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), s19Abcd) << avvio;
        if (avvio)
            RiordinoDopoInterruzione();
        modem.clear();
        ricevo(primo);
        EXPECT_EQ(modem, Risposte({"s00ok", "ft0ok", "ft2ok", "ft8ok", "fl9ok", "s01ok"}))
            << avvio << d->Informo->text().toStdString();
        modem.clear();
        ricevo(efgh);
        EXPECT_TRUE(modem.contains(Risposta("fp9ok"))) << avvio;
        EXPECT_EQ(Leggo(file("SOFTWARE/05/EFGH/EFGH.S19")), sw[0].join("\r\n")) << avvio;
    }
    EXPECT_FALSE(QFileInfo::exists(assente)) << "nothing is made at a link's end";
    QFile::remove(limitiPanda);
    QFile::remove(txtAbcd);

    // A power cut right after the station's ok, with the staging on a disk without a journal:
    // the disk holds the whole update, the catalogue, the map and the limits, and nothing of
    // its staging; and the whole software with its description.
    {
        NoJournalDisk disco;
        if (!disco.ok()) {
            std::cout << "power cut step left out: " << disco.why().toStdString() << "\n";
        } else {
            ASSERT_TRUE(QDir().rename(file("TEMPOR"), file("TEMPOR.KEPT")));
            ASSERT_TRUE(QDir().mkpath(disco.path() + "/SW/CUT"));
            ASSERT_TRUE(QFile::link(disco.path(), file("TEMPOR")));
            ASSERT_TRUE(QFile::link(disco.path() + "/SW/CUT", file("SOFTWARE/05/CUT")));
            ::sync();
            modem.clear();
            ricevo(panda);
            EXPECT_EQ(modem.mid(4, 2), Risposte({"fl9ok", "s01ok"}));
            ASSERT_TRUE(disco.Cut());
            const QString t = disco.cut();
            EXPECT_TRUE(Leggo(t + "/FIAT.PRN").contains(RigaCatalogo("PANDA", "PANDA1", {"LINKED"}) + "\r\n"));
            EXPECT_EQ(Leggo(t + "/FIAT/PANDA1/CENTRAL1/C_GPL05.F19"), MappaS19);
            EXPECT_EQ(Leggo(t + "/FIAT/PANDA1/CENTRAL1/LIMITI.TXT"), "LINKED\r\n");
            EXPECT_EQ(QDir(t).entryList(QDir::Files), QStringList({"FIAT.PRN"}));
            // A cut the moment the description part, the commit, is on the disk: the software it
            // commits is there whole.
            bool marcato = false;
            AfterRenameOnto(file("SOFTWARE/05/CUT/CUT.TXT.~zeq"), [&] {
                marcato = Files::Sincronizza(disco.path() + "/SW/CUT/CUT.TXT.~zeq")
                          && Files::SincronizzaCartella(disco.path() + "/SW/CUT") && disco.Cut();
            });
            modem.clear();
            ricevo(gsmsim::ScambioSoftware("05\\CUT\\CUT", sw[1], 9, "CUT"));
            EXPECT_TRUE(modem.contains(Risposta("fp9ok")));
            EXPECT_TRUE(marcato);
            EXPECT_EQ(Leggo(t + "/SW/CUT/CUT.TXT.~zeq"), "CUT\r\n");
            EXPECT_EQ(Leggo(t + "/SW/CUT/CUT.S19.~zeq"), sw[1].join("\r\n"));
            ASSERT_TRUE(disco.Cut());
            EXPECT_EQ(Leggo(t + "/SW/CUT/CUT.S19"), sw[1].join("\r\n"));
            EXPECT_EQ(Leggo(t + "/SW/CUT/CUT.TXT"), "CUT\r\n");
            QFile::remove(file("TEMPOR"));
            QFile::remove(file("SOFTWARE/05/CUT"));
            ASSERT_TRUE(QDir().rename(file("TEMPOR.KEPT"), file("TEMPOR")));
        }
    }

    // PUNTO12's map a link to a file in a folder that takes no new file: its update is
    // refused before the commit, naming the link; AURELIA BREZZA12's is done at once, and
    // after a start; the link and the file at its end stay as they were.
    QDir(cartellaLimiti).removeRecursively();
    const QString link = file("TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX");
    cartella->scrivi("SHARED/MOTORO05.QOX", "linked map");
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_TRUE(QFile::link(file("SHARED/MOTORO05.QOX"), link));
    const ClosedFolder shared(file("SHARED"));
    if (!shared.closed())
        GTEST_SKIP() << "no folder can be kept from taking a new file here: neither a read-only folder nor the "
                        "immutable attribute holds for this user on this file system";
    const auto punto = gsmsim::ScambioCatalogo(
        gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO 1.2", "PUNTO12"), "MOTORO05"), mappe[0], 500, {"PUNTO"});
    for (int avvio = 0; avvio < 2; ++avvio) {
        modem.clear();
        ricevo(punto);
        EXPECT_EQ(modem.mid(modem.size() - 2), Risposte({"fl9ko01", "s01ok"})) << avvio;
        EXPECT_TRUE(d->Informo->text().startsWith(Msg(345) + ": " + QDir::toNativeSeparators(link) + ": "))
            << d->Informo->text().toStdString();
        EXPECT_FALSE(QFile::exists(file("TEMPOR/AGGMARCA.OK"))) << avvio;
        if (avvio)
            RiordinoDopoInterruzione();
        modem.clear();
        ricevo(primo);
        EXPECT_EQ(modem, Risposte({"s00ok", "ft0ok", "ft2ok", "ft8ok", "fl9ok", "s01ok"})) << avvio;
    }
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), file("SHARED/MOTORO05.QOX"));
    EXPECT_EQ(Leggo(link), "linked map");
}
