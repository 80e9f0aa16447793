// The station's commands: what each does in each state, the staging files they write,
// the software transfer that is never left partial and names that never leave their
// folders.
#include "RemoteFixture.h"

#include "platform/Files.h"
#include "platform/PictureBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "catalogue/SRecord.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <cstring>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QByteArray Record = gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO 1.2", "PUNTO12"), "MOTORO05");

// What the line does to a character of a frame's text.
enum class Line { Changed, Dropped, ControlIn, NulIn };

// A frame as the station built it, its check character that of the clean text, with the
// character at `at` of the text changed, dropped or preceded by a control byte or a NUL (which
// leaves the check character right) on the line
// (no byte before `at` is one the frame escapes).
QByteArray Garbled(const QByteArray& text, qsizetype at, Line what)
{
    QByteArray frame = gsmsim::Cornice(text);
    if (what == Line::Changed)
        frame[1 + at] = char(frame[1 + at] ^ 1);
    else if (what == Line::Dropped)
        frame.remove(1 + at, 1);
    else
        frame.insert(1 + at, what == Line::NulIn ? '\0' : '\x01');
    return frame;
}

class StationCommands : public RemoteFixture {
protected:
    void SetUp() override
    {
        RemoteFixture::SetUp();
        QDir().mkpath(file("TEMPOR"));
    }
    // Runs the frames of an exchange from state -1, answering nothing itself. A text that
    // begins with STX is a frame as it came off the line (Garbled).
    QByteArrayList esegui(const QList<QByteArray>& testi)
    {
        inStato(GSM_CONNESSO);
        modem.clear();
        for (const QByteArray& t : testi) {
            if (!t.startsWith('\x02')) {
                stazione(t);
                continue;
            }
            GSM.BufferGSM += t;
            GestioneGSM();
        }
        return modem;
    }
};

} // namespace

TEST_F(StationCommands, EachCommandAnswersOnlyInItsState)
{
    const struct {
        const char* nome;
        int stato;
        QByteArray testo;
        QByteArray risposta; // "" = no reply
        int statoDopo;
    } casi[] = {
        {"i00 OK", GSM_ATTESA_IDENTITA, "i00OK", "", GSM_CONNESSO},
        {"i00 ok", GSM_ATTESA_IDENTITA, "i00ok", "", GSM_CONNESSO},
        {"i00 KO", GSM_ATTESA_IDENTITA, "i00KO", "", GSM_CONNESSO},
        {"i00 NT", GSM_ATTESA_IDENTITA, "i00NT", "", GSM_CONNESSO},
        {"i00 XX is ignored", GSM_ATTESA_IDENTITA, "i00XX", "", GSM_ATTESA_IDENTITA},
        {"i00 out of its state", GSM_CONNESSO, "i00OK", "", GSM_CONNESSO},
        {"S00 opens an exchange", GSM_CONNESSO, "S00", "s00ok", GSM_SCAMBIO},
        {"S01 closes it", GSM_RIGHE_LIMITI, "S01", "s01ok", GSM_CONNESSO},
        {"FT0 of 213", GSM_SCAMBIO, "FT0" + Record.left(207), "ft0ko01", GSM_BLOCCHI_MAPPA},
        {"FT0 of 214", GSM_SCAMBIO, "FT0" + Record, "ft0ok", GSM_BLOCCHI_MAPPA},
        {"FT0 of 215", GSM_SCAMBIO, "FT0" + Record + "X", "ft0ko01", GSM_BLOCCHI_MAPPA},
        {"FT0 in the wrong state", GSM_BLOCCHI_MAPPA, "FT0" + Record, "", GSM_BLOCCHI_MAPPA},
        {"FT1 block", GSM_BLOCCHI_MAPPA, "FT1001000001", "ft1ok", GSM_BLOCCHI_MAPPA},
        {"FT9 last block", GSM_BLOCCHI_MAPPA, "FT9002000001", "ft9ok", GSM_RIGHE_LIMITI},
        {"FT8 last line, after the two blocks above", GSM_BLOCCHI_MAPPA, "FT8003S9030000FC", "ft8ok", GSM_RIGHE_LIMITI},
        {"FT1 control byte", GSM_BLOCCHI_MAPPA, "FT1001000\x01" "01", "ft1ko01", GSM_BLOCCHI_MAPPA},
        {"FL1 in the wrong state", GSM_BLOCCHI_MAPPA, "FL1abc#", "", GSM_BLOCCHI_MAPPA},
        {"FL0 line", GSM_RIGHE_LIMITI, "FL0abc#", "fl0ok", GSM_RIGHE_LIMITI},
        {"FL1 control byte", GSM_RIGHE_LIMITI, "FL1a\x7f" "c#", "fl1ko01", GSM_RIGHE_LIMITI},
        {"FL9 with nothing staged", GSM_RIGHE_LIMITI, "FL9abc#", "fl9ko01", GSM_AGGIORNAMENTO},
        {"FP0 without a folder", GSM_SCAMBIO, "FP0NAME", "fp0ko01", GSM_BLOCCHI_SOFTWARE},
        {"FP1 after a refused FP0", GSM_BLOCCHI_SOFTWARE, "FP1S1", "fp1ko01", GSM_BLOCCHI_SOFTWARE},
        {"FP9 after a refused FP0", GSM_BLOCCHI_SOFTWARE, "FP9V1.00", "fp9ko01", GSM_BLOCCHI_SOFTWARE},
        {"unknown code", GSM_SCAMBIO, "XX0", "", GSM_SCAMBIO},
    };
    for (const auto& c : casi) {
        inStato(c.stato);
        modem.clear();
        stazione(c.testo);
        EXPECT_EQ(ultima(), Risposta(c.risposta)) << c.nome;
        EXPECT_EQ(GSM.StatoGSM, c.statoDopo) << c.nome;
        if (!c.risposta.isEmpty() && c.testo[0] == 'F') {
            EXPECT_TRUE(d->ModemAvviato()) << c.nome << ": the watchdog restarts";
        }
    }
}

TEST_F(StationCommands, TheIdentityAnswerStartsTheRelayAndAnExchangeHoldsIt)
{
    inStato(GSM_ATTESA_IDENTITA);
    GSM.InvioGSM = true;
    GSM.PrimoInvioGSM = true;
    DatiMotore::AvvioModem();
    stazione("i00ok");
    EXPECT_FALSE(GSM.InvioGSM);
    EXPECT_FALSE(GSM.PrimoInvioGSM);
    EXPECT_FALSE(d->ModemAvviato());

    stazione("S00");
    EXPECT_TRUE(GSM.InvioGSM);
    EXPECT_EQ(d->TempoModem(), MS_SCAMBIO);
    EXPECT_TRUE(d->Informo->isVisibleTo(d));
    EXPECT_EQ(d->Informo->text(), Msg(335));
    EXPECT_FALSE(d->PaginaGrafici->isEnabled());
    EXPECT_FALSE(d->SfondoMotore->isEnabled());
    stazione("S01");
    EXPECT_FALSE(GSM.InvioGSM);
    EXPECT_FALSE(d->Informo->isVisibleTo(d));
    EXPECT_TRUE(d->PaginaGrafici->isEnabled());

    Shell.Funzione = 0;
    modem.clear();
    stazione("S00");
    stazione("S01");
    EXPECT_EQ(modem, (QByteArrayList{"\x02s00ko01v\x03", "\x02s01ko01w\x03"})) << "framed, with the check byte";
}

TEST_F(StationCommands, AnExchangeEndedByTheStationOrTheWatchdogUnlocksTheScreen)
{
    // The close leaves the MAP/TPS button to the call; the watchdog gives it back as well.
    const struct {
        const char* nome;
        int stato;
        std::function<void()> fine;
        bool tarMP;
    } casi[] = {
        {"S01", GSM_RIGHE_LIMITI, [this] { stazione("S01"); }, false},
        {"time-out in 1000", GSM_SCAMBIO, [this] { FireWatchdog(d, WatchdogTimer::TimeOutModem); }, true},
        {"time-out in 1010", GSM_BLOCCHI_SOFTWARE, [this] { FireWatchdog(d, WatchdogTimer::TimeOutModem); }, true},
    };
    for (const auto& c : casi) {
        inStato(c.stato);
        DatiMotore::AvvioModem();
        ASSERT_FALSE(d->T_MapTPS->isEnabled()) << c.nome;
        c.fine();
        EXPECT_EQ(GSM.StatoGSM, GSM_CONNESSO) << c.nome;
        EXPECT_FALSE(GSM.InvioGSM) << c.nome;
        EXPECT_FALSE(d->Informo->isVisibleTo(d)) << c.nome;
        for (QWidget* w : std::initializer_list<QWidget*>{d->TastoGSM, d->ChiudoGSM, d->PaginaGrafici, d->PaginaMotore,
                                                          d->SfondoGrafici, d->SfondoMotore})
            EXPECT_TRUE(w->isEnabled()) << c.nome << " " << w->objectName().toStdString();
        EXPECT_EQ(d->T_MapTPS->isEnabled(), c.tarMP) << c.nome;
    }
}

TEST_F(StationCommands, MapBlocksAndLimitsAreStagedLineByLine)
{
    const auto risposte = esegui({"S00", "FT0" + Record, "FT1001" + QByteArray("000001000002003"),
                                  "FT9002000004", "FL0 limit one#", "FL1limit two#"});
    EXPECT_EQ(risposte, Risposte({"s00ok", "ft0ok", "ft1ok", "ft9ok", "fl0ok", "fl1ok"}));
    EXPECT_EQ(Leggo(file("TEMPOR/AGGMARCA.NEW")), Record + "\r\n");
    EXPECT_EQ(Leggo(file("TEMPOR/FILEQOX.NEW")), "000001\r\n000002\r\n003\r\n000004\r\n");
    EXPECT_EQ(Leggo(file("TEMPOR/LIMITI.NEW")), " limit one\r\nlimit two\r\n");
    EXPECT_EQ(d->Informo->text(), Msg(342));

    // FL0 starts the limits afresh; FT2 lines are kept whole.
    esegui({"S00", "FT0" + Record, "FT2001S1030000FC", "FT8002S9030000FC", "FL0new#"});
    EXPECT_EQ(Leggo(file("TEMPOR/FILEQOX.NEW")), "S1030000FC\r\nS9030000FC\r\n");
    EXPECT_EQ(Leggo(file("TEMPOR/LIMITI.NEW")), "new\r\n");
    EXPECT_EQ(d->Informo->text(), Msg(342));

    // Only a map staged whole is installed: every block from the first to the last, once
    // each and in order. A block sent again (its reply lost) is acknowledged and staged once;
    // one missing, or refused and not sent again, makes FL9 refuse. The station numbers the
    // blocks from 001 (or 000); 000 follows 999.
    QList<QByteArray> values, lines{"S00600004844521B"};
    for (int i = 0; i < 2880; ++i)
        values.append(QByteArray::number(i).rightJustified(6, '0'));
    for (uint32_t i = 0; i < 1000; ++i) {
        const QByteArray body = "S105" + Esadecimale(0x4002 + 2 * i, 4) + Esadecimale(i, 4);
        lines.append(body + CalcoloChecksum(body));
    }
    lines.append("S9030000FC");
    const QList<QByteArray> shortMap = lines.mid(0, 81) + QList<QByteArray>{"S9030000FC"};
    const QList<QByteArray> limits{"FL0PRESSIONE;20;60;#", "FL1RITARDO;0;500;#", "FL1COMMUTAZIONE;0;90;#"};
    const QByteArray limitsStaged = "PRESSIONE;20;60;\r\nRITARDO;0;500;\r\nCOMMUTAZIONE;0;90;\r\nLIMITS\r\n";
    auto beforeFl9 = [](QList<QByteArray>& s, const QList<QByteArray>& frames) {
        for (const QByteArray& f : frames)
            s.insert(s.size() - 2, f);
    };
    // The FT frames of an exchange numbered from `first` on.
    auto renumbered = [](QList<QByteArray> s, int first) {
        for (qsizetype i = 2; i < s.size() && s[i].startsWith("FT"); ++i) {
            const qsizetype data = s[i].startsWith("FT1") || s[i].startsWith("FT9") ? 6 : s[i].indexOf('S', 3);
            s[i] = s[i].left(3) + QByteArray::number((first + i - 2) % 1000).rightJustified(3, '0') + s[i].mid(data);
        }
        return s;
    };
    const struct {
        const char* name;
        bool values;
        std::function<void(QList<QByteArray>&)> change; // of the station's frames
        bool installed;
        QList<QByteArray> sLines = {};
        int message = 0;   // at FL9, when not 344 or 345
        QByteArray limits = "LIMITS\r\n"; // installed
    } cases[] = {
        {"values", true, {}, true},
        {"values, a block missing", true, [](auto& s) { s.removeAt(2 + 40); }, false},
        {"values, the first block missing", true, [](auto& s) { s.removeAt(2); }, false},
        {"values, a block sent twice", true, [](auto& s) { s.insert(2 + 40, s[2 + 40]); }, true},
        {"values, from 000", true, [&](auto& s) { s = renumbered(s, 0); }, true},
        {"values, a block refused and not sent again", true, [](auto& s) { s[2 + 40][10] = '\x01'; }, false},
        {"values, a block refused and sent again", true,
         [](auto& s) { s.insert(2 + 40, s[2 + 40]); s[2 + 40][10] = '\x01'; }, true},
        {"S-records", false, {}, true},
        {"S-records, a block missing", false, [](auto& s) { s.removeAt(2 + 40); }, false},
        {"S-records, the first block missing", false, [](auto& s) { s.removeAt(2); }, false},
        {"S-records, a block sent twice", false, [](auto& s) { s.insert(2 + 40, s[2 + 40]); }, true},
        {"S-records, the first block refused and not sent again", false, [](auto& s) { s[2][8] = '\x01'; }, false},
        {"S-records, from 000", false, [&](auto& s) { s = renumbered(s, 0); }, true},
        {"S-records, past 999", false, [&](auto& s) { s = renumbered(s, 1); }, true, lines},
        {"values, a limits line refused and not sent again", true,
         [](auto& s) { s.insert(s.size() - 2, "FL0LIM1#"); s.insert(s.size() - 2, "FL1L\x01M2#"); }, false, {}, 343},
        {"values, a limits line the line garbled, sent again", true, [](auto& s) {
             for (const char* l : {"FL0LIM1#", "FL1L\x01M2#", "FL1LIM2#"})
                 s.insert(s.size() - 2, l);
         }, true, {}, 0, "LIM1\r\nLIM2\r\nLIMITS\r\n"},
        // Frames the line changed are refused, stage nothing and leave the state as it was:
        // each sent again is taken.
        {"values, the record, a block and the last block the line changed, each sent again", true, [](auto& s) {
             for (qsizetype i : {s.size() - 3, qsizetype(2 + 40), qsizetype(1)})
                 s.insert(i, Garbled(s[i], i == 1 ? 3 + 185 : 10, Line::Changed));
         }, true},
        {"values, the record, a block number, the last block and limits lines with a NUL put in, each sent again", true,
         [&](auto& s) {
             beforeFl9(s, {limits[0], Garbled(limits[1], 18, Line::NulIn), limits[1], limits[2]});
             beforeFl9(s, {Garbled(s[s.size() - 2], 6, Line::NulIn)});
             for (qsizetype i : {s.size() - 8, qsizetype(2), qsizetype(1)})
                 s.insert(i, Garbled(s[i], i == 1 ? 20 : i == 2 ? 4 : 10, Line::NulIn));
         }, true, {}, 0, limitsStaged},
        {"values, a block the line cut short, sent again", true,
         [](auto& s) { s.insert(2 + 40, Garbled(s[2 + 40], 10, Line::Dropped)); }, true},
        {"S-records, a line and the last line the line changed, each sent again", false, [](auto& s) {
             for (qsizetype i : {s.size() - 3, qsizetype(2 + 40)})
                 s.insert(i, Garbled(s[i], 8, Line::Changed));
         }, true},
        {"values, limits lines the line changed, cut short or put a control byte in, each sent again", true, [&](auto& s) {
             beforeFl9(s, {Garbled(limits[0], 14, Line::Changed), limits[0], Garbled(limits[1], 13, Line::Dropped),
                           limits[1], Garbled(limits[2], 5, Line::ControlIn), limits[2]});
             beforeFl9(s, {Garbled(s[s.size() - 2], 4, Line::Changed)});
         }, true, {}, 0, limitsStaged},
        {"values, a limits line the line changed, not sent again", true,
         [&](auto& s) { beforeFl9(s, {limits[0], Garbled(limits[1], 13, Line::Changed), limits[2]}); }, false, {}, 343},
        // A limits line sent again after its reply was lost is staged once.
        {"values, a limits line sent twice", true, [&](auto& s) { beforeFl9(s, {limits[0], limits[1], limits[1], limits[2]}); },
         true, {}, 0, limitsStaged},
        // The record, the last block and FL9 sent again after their replies were lost are
        // answered ok again and done once.
        {"values, the record, the last block and FL9 each sent twice", true, [](auto& s) {
             s.insert(s.size() - 1, s[s.size() - 2]);
             s.insert(s.size() - 3, s[s.size() - 4]);
             s.insert(2, s[1]);
         }, true},
        {"S-records, past 999, block 000 missing", false, [&](auto& s) { s = renumbered(s, 1); s.removeAt(2 + 999); },
         false, lines},
    };
    const QString installed[2] = {file("TEMPOR/FIAT/PUNTO12/CENTRAL1/C_GPL05.F19"),
                                  file("TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX")};
    for (const auto& c : cases) {
        QDir(file("TEMPOR")).removeRecursively();
        QDir().mkpath(file("TEMPOR"));
        const QList<QByteArray> map = c.values ? values : (c.sLines.isEmpty() ? shortMap : c.sLines);
        const QByteArray record = gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO 1.2", "PUNTO12"),
                                                         c.values ? "MOTORO05" : "C_GPL05");
        auto s = c.values ? gsmsim::ScambioCatalogo(record, map, 30, {"LIMITS"})
                          : gsmsim::ScambioCatalogoS19(record, map, {"LIMITS"});
        if (c.change)
            c.change(s);
        const auto replies = esegui(s);
        EXPECT_EQ(replies.mid(replies.size() - 2), Risposte({c.installed ? "fl9ok" : "fl9ko01", "s01ok"})) << c.name;
        EXPECT_EQ(d->Informo->text(), Msg(c.message ? c.message : c.installed ? 344 : 345)) << c.name;
        EXPECT_EQ(Leggo(installed[c.values]), c.installed ? map.join("\r\n") + "\r\n" : "<missing>") << c.name;
        EXPECT_EQ(replies.size(), s.size()) << c.name << ": every frame is answered";
        for (qsizetype i = 0; i < std::min(s.size(), replies.size()); ++i)
            if (s[i].startsWith('\x02')) {
                EXPECT_EQ(replies[i], Risposta(s[i].mid(1, 3).toLower() + "ko01")) << c.name << ", frame " << i;
            }
        if (c.installed) {
            EXPECT_EQ(Leggo(file("TEMPOR/FIAT/PUNTO12/CENTRAL1/LIMITI.TXT")), c.limits) << c.name;
        }
    }
}

TEST_F(StationCommands, ARefusedRecordLeavesNothingStagedForTheUpdate)
{
    esegui({"S00", "FT0" + Record, "FT9001000001", "FL0a#"});
    const auto risposte = esegui({"S00", "FT0" + Record.left(100), "FT9001000001", "FL9b#"});
    EXPECT_EQ(risposte, Risposte({"s00ok", "ft0ko01", "ft9ok", "fl9ko01"}));
    EXPECT_EQ(d->Informo->text(), Msg(345));
    EXPECT_FALSE(QFile::exists(file("TEMPOR/AGGMARCA.NEW")));
    EXPECT_FALSE(QFile::exists(file("TEMPOR/FIAT.PRN")));

    // A transfer of AURELIA BREZZA12 cut after 39 blocks leaves its record and 1170 values
    // staged. The next record cannot remove one of them (a single I/O error): it is refused,
    // names the file, and neither the old record nor the old values reach a model; its
    // blocks start the map afresh, and the station's next try installs the new map alone.
    QList<QByteArray> valori[2];
    for (int i = 0; i < 2850; ++i)
        for (int v = 0; v < 2; ++v)
            valori[v].append(QByteArray::number(i * (v + 2)).rightJustified(6, '0'));
    const auto vecchio = gsmsim::ScambioCatalogo(
        gsmsim::RecordAggMarca("AURELIA", RigaCatalogo("BREZZA", "BREZZA12"), "MOTORO01"), valori[0], 30, {"OLD"});
    const auto nuovo = gsmsim::ScambioCatalogo(Record, valori[1], 500, {"NEW"});
    const QByteArray mappaNuova = valori[1].join("\r\n") + "\r\n";
    for (const char* nome : {"FILEQOX.NEW", "AGGMARCA.NEW"}) {
        QDir(file("TEMPOR")).removeRecursively();
        QDir().mkpath(file("TEMPOR"));
        esegui(vecchio.mid(0, 2 + 39));
        ASSERT_EQ(QFileInfo(file("TEMPOR/FILEQOX.NEW")).size(), 1170 * 8) << nome;
        RimozioneFallisceUnaVolta(file(QStringLiteral("TEMPOR/") + nome));
        esegui(nuovo.mid(0, 2));
        EXPECT_EQ(modem, Risposte({"s00ok", "ft0ko01"})) << nome;
        EXPECT_EQ(d->Informo->text(), Msg(341) + ": " + QDir::toNativeSeparators(file(QStringLiteral("TEMPOR/") + nome))
                                           + ": " + std::strerror(EIO));
        for (const QByteArray& t : nuovo.mid(2))
            stazione(t);
        EXPECT_EQ(modem.mid(modem.size() - 2), Risposte({"fl9ko01", "s01ok"})) << nome;
        EXPECT_EQ(d->Informo->text(), Msg(345) + ": " + QDir::toNativeSeparators(file(QStringLiteral("TEMPOR/") + nome))
                                           + ": " + std::strerror(EIO)) << nome;
        EXPECT_EQ(Leggo(file("TEMPOR/FILEQOX.NEW")), mappaNuova) << nome;
        EXPECT_EQ(esegui(nuovo).mid(1, 1), Risposte({"ft0ok"})) << nome;
        EXPECT_EQ(Leggo(file("TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX")), mappaNuova) << nome;
        EXPECT_FALSE(QFileInfo::exists(file("TEMPOR/AURELIA.PRN"))) << nome;
    }
}

TEST_F(StationCommands, ABlockThatCannotBeWrittenLeavesTheFileAsItWas)
{
    esegui({"S00", "FT0" + Record, "FT1001000001"});
    const QString qox = file("TEMPOR/FILEQOX.NEW");
    // A file-size limit a few bytes on: the block's write stops half-way.
    rlimit vecchio{};
    ::getrlimit(RLIMIT_FSIZE, &vecchio);
    const auto segnale = ::signal(SIGXFSZ, SIG_IGN);
    rlimit stretto = vecchio;
    stretto.rlim_cur = rlim_t(QFileInfo(qox).size() + 10);
    ::setrlimit(RLIMIT_FSIZE, &stretto);
    modem.clear();
    stazione("FT1002000002000003");
    ::setrlimit(RLIMIT_FSIZE, &vecchio);
    ::signal(SIGXFSZ, segnale);
    EXPECT_EQ(ultima(), Risposta("ft1ko01"));
    EXPECT_EQ(d->Informo->text(), Msg(337) + "2): " + QDir::toNativeSeparators(qox) + ": " + std::strerror(EFBIG));
    EXPECT_EQ(Leggo(qox), "000001\r\n");
    stazione("FT1002000002000003");
    EXPECT_EQ(Leggo(qox), "000001\r\n000002\r\n000003\r\n");

    // A full disk refuses a frame of the transfer with the file and the system's reason; once
    // space is freed, that frame sent again and the rest of the transfer complete it.
    QList<QByteArray> values;
    for (int i = 0; i < 2880; ++i)
        values.append(QByteArray::number(i).rightJustified(6, '0'));
    const QList<QByteArray> limits{"PRESSIONE;20;60;", "RITARDO;0;500;", "LIMITS"};
    const QList<QByteArray> records{"S00600004844521B", "S1130000285F245F2212226A000424290008237C2A", "S9030000FC"};
    const struct {
        const char* name;
        const char* folder; // on a small disk of its own
        QList<QByteArray> frames;
        qsizetype fullFrom; // the frame before which the disk fills
        const char* file;   // the file that takes no more
        int message;
        const char* installed;
        QByteArray content;
    } rows[] = {
        {"map blocks", "TEMPOR", gsmsim::ScambioCatalogo(Record, values, 30, {"LIMITS"}), 3, "TEMPOR/FILEQOX.NEW", 337,
         "TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX", values.join("\r\n") + "\r\n"},
        {"limits", "TEMPOR", gsmsim::ScambioCatalogo(Record, values, 30, limits), 2 + 96, "TEMPOR/LIMITI.NEW", 343,
         "TEMPOR/FIAT/PUNTO12/CENTRAL1/LIMITI.TXT", limits.join("\r\n") + "\r\n"},
        {"software", "SOFTWARE", gsmsim::ScambioSoftware("05\\ABCD\\ABCD", records, 8, "V1.00"), 2,
         "SOFTWARE/05/ABCD/ABCD.S19.~zeq", 339, "SOFTWARE/05/ABCD/ABCD.S19", records.join("\r\n")},
    };
    auto ok = [](const QByteArray& frame) { return Risposta(frame.left(3).toLower() + "ok"); };
    for (const auto& r : rows) {
        const auto disk = MountedFolder::Tmpfs(file(r.folder), 1 << 20);
        if (!disk->mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here for the full-disk rows: " << disk->why();
        esegui(r.frames.mid(0, r.fullFrom));
        QFile filler(file(r.folder) + "/FILLER");
        if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            while (filler.write(QByteArray(4096, 'x')) == 4096) {
            }
        qsizetype i = r.fullFrom;
        for (; i < r.frames.size() && (stazione(r.frames[i]), ultima() == ok(r.frames[i])); ++i) {
        }
        ASSERT_LT(i, r.frames.size()) << r.name << ": the disk never filled";
        EXPECT_EQ(ultima(), Risposta(r.frames[i].left(3).toLower() + "ko01")) << r.name;
        const QString shown = d->Informo->text();
        EXPECT_TRUE(shown.startsWith(Msg(r.message))) << r.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(": " + QDir::toNativeSeparators(file(r.file)) + ": " + std::strerror(ENOSPC)))
            << r.name << ": " << shown.toStdString();
        filler.remove();
        for (; i < r.frames.size(); ++i)
            stazione(r.frames[i]);
        EXPECT_EQ(modem.mid(modem.size() - 2), QByteArrayList({ok(r.frames[r.frames.size() - 2]), Risposta("s01ok")}))
            << r.name;
        EXPECT_EQ(Leggo(file(r.installed)), r.content) << r.name;
    }
}

TEST_F(StationCommands, SoftwareArrivesWholeOrNotAtAll)
{
    const QList<QByteArray> righe{"S00600004844521B", "S1130000285F245F2212226A000424290008237C2A",
                                  "S104000053A8", "S9030000FC"};
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.S19", "old software");
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.TXT", "OLD\r\n");
    const QFile::Permissions modo = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    for (const char* f : {"SOFTWARE/05/ABCD/ABCD.S19", "SOFTWARE/05/ABCD/ABCD.TXT"})
        ASSERT_TRUE(QFile::setPermissions(file(f), modo));
    // Links left at the partial names, to a person's files: only the links go.
    cartella->scrivi("NOTE/MIE.S19", "my notes");
    cartella->scrivi("NOTE/MIE.TXT", "my text");
    ASSERT_TRUE(QFile::link(file("NOTE/MIE.S19"), file("SOFTWARE/05/ABCD/ABCD.S19.~zeq")));
    ASSERT_TRUE(QFile::link(file("NOTE/MIE.TXT"), file("SOFTWARE/05/ABCD/ABCD.TXT.~zeq")));
    // Blocks of 5 bytes split records, leave "S" and ESC waiting across blocks.
    auto scambio = gsmsim::ScambioSoftware("05\\ABCD\\ABCD", righe, 5, "V2.01");
    scambio.removeLast(); // S01 comes later
    const auto prima = esegui(scambio.mid(0, scambio.size() - 1));
    EXPECT_EQ(prima.count(Risposta("fp1ok")), scambio.size() - 3);
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), "old software");
    EXPECT_TRUE(QFile::exists(file("SOFTWARE/05/ABCD/ABCD.S19.~zeq")));

    // The commit puts the software in place before its description.
    const int avvisi = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(avvisi, QFile::encodeName(file("SOFTWARE/05/ABCD")).constData(), IN_MOVED_FROM);
    stazione(scambio.back());
    EXPECT_EQ(Cancellati(avvisi).filter(QRegularExpression("\\.~zeq$")),
              QStringList({"ABCD.S19.~zeq", "ABCD.TXT.~zeq"}));
    ::close(avvisi);
    EXPECT_EQ(ultima(), Risposta("fp9ok"));
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), righe.join("\r\n"));
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT")), "V2.01\r\n");
    EXPECT_FALSE(QFile::exists(file("SOFTWARE/05/ABCD/ABCD.S19.~zeq")));
    EXPECT_FALSE(QFileInfo(file("SOFTWARE/05/ABCD/ABCD.S19")).isSymLink());
    EXPECT_EQ(Leggo(file("NOTE/MIE.S19")), "my notes");
    EXPECT_EQ(Leggo(file("NOTE/MIE.TXT")), "my text");
    for (const char* f : {"SOFTWARE/05/ABCD/ABCD.S19", "SOFTWARE/05/ABCD/ABCD.TXT"})
        EXPECT_EQ(QFile::permissions(file(f)) & 0x7077, modo) << f << " keeps its mode";   // less the user bits

    // A folder where the description goes refuses the transfer before its commit, named on
    // the screen: the software stays as it was.
    QFile::remove(file("SOFTWARE/05/ABCD/ABCD.TXT"));
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.TXT/x", "x");
    auto nuovo = gsmsim::ScambioSoftware("05\\ABCD\\ABCD", {"S9030000FC"}, 100, "V3.00");
    nuovo.removeLast();
    EXPECT_EQ(esegui(nuovo), Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ko01"}));
    EXPECT_TRUE(d->Informo->text().startsWith(Msg(345) + ": ")) << d->Informo->text().toStdString();
    EXPECT_TRUE(d->Informo->text().contains(file("SOFTWARE/05/ABCD/ABCD.TXT"))) << d->Informo->text().toStdString();
    QDir(file("SOFTWARE/05/ABCD/ABCD.TXT")).removeRecursively();
    EXPECT_EQ(esegui({"S00", "FP005\\ABCD\\ABCD"}), Risposte({"s00ok", "fp0ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), righe.join("\r\n"));
    EXPECT_FALSE(QFileInfo::exists(file("SOFTWARE/05/ABCD/ABCD.TXT")));

    // A description the disk will not rename once leaves its transfer committed: the next
    // transfer of the name puts it in place before it starts.
    RenameFailsOnce(file("SOFTWARE/05/ABCD/ABCD.TXT.~zeq"));
    EXPECT_EQ(esegui(nuovo), Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ko01"}));
    auto fermo = [&](const char* nome) {
        return Msg(345) + ": cannot replace " + QDir::toNativeSeparators(file(nome)) + ": " + std::strerror(EIO);
    };
    EXPECT_EQ(d->Informo->text(), fermo("SOFTWARE/05/ABCD/ABCD.TXT"));
    EXPECT_EQ(esegui({"S00", "FP005\\ABCD\\ABCD"}), Risposte({"s00ok", "fp0ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT")), "V3.00\r\n");
    FireWatchdog(d, WatchdogTimer::TimeOutModem);
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), "S9030000FC");
    EXPECT_EQ(QDir(file("SOFTWARE/05/ABCD")).entryList(QDir::Files), QStringList({"ABCD.S19", "ABCD.TXT"}));

    // Software that cannot take its place (a folder in its way) is refused whole: a start
    // installs none of it either.
    QFile::remove(file("SOFTWARE/05/ABCD/ABCD.S19"));
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.S19/x", "x");
    nuovo.back() = "FP9V4.00";
    EXPECT_EQ(esegui(nuovo), Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ko01"}));
    QDir(file("SOFTWARE/05/ABCD/ABCD.S19")).removeRecursively();
    RiordinoDopoInterruzione();
    EXPECT_EQ(QDir(file("SOFTWARE/05/ABCD")).entryList(QDir::Files), QStringList({"ABCD.TXT"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT")), "V3.00\r\n");

    // Software the disk will not rename once is refused and its description part taken
    // back; where that part cannot be removed either, the record goes instead: a start
    // installs none of it.
    nuovo.back() = "FP9V4.01";
    RenameFailsOnce(file("SOFTWARE/05/ABCD/ABCD.S19.~zeq"));
    RimozioneFallisceUnaVolta(file("SOFTWARE/05/ABCD/ABCD.TXT.~zeq"));
    EXPECT_EQ(esegui(nuovo), Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ko01"}));
    EXPECT_EQ(d->Informo->text(), fermo("SOFTWARE/05/ABCD/ABCD.S19"));
    GSM.reset();
    RiordinoDopoInterruzione();
    EXPECT_FALSE(QFileInfo::exists(file("SOFTWARE/05/ABCD/ABCD.S19")));
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT")), "V3.00\r\n");

    // A transfer the build before committed (its record in SOFTWARE, ".PART" files) is
    // finished at the start, the software put in place before its description.
    cartella->scrivi("SOFTWARE/RICEZIONE.NEW", "05\\ABCD\\ABCD\r\n");
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.S19.PART", "S104000053A8");
    cartella->scrivi("SOFTWARE/05/ABCD/ABCD.TXT.PART", "V0.99\r\n");
    const int moves = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(moves, QFile::encodeName(file("SOFTWARE/05/ABCD")).constData(), IN_MOVED_FROM);
    RiordinoDopoInterruzione();
    EXPECT_EQ(Cancellati(moves), QStringList({"ABCD.S19.PART", "ABCD.TXT.PART"}));
    ::close(moves);
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), "S104000053A8");
    EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.TXT")), "V0.99\r\n");
    EXPECT_FALSE(QFileInfo::exists(file("SOFTWARE/RICEZIONE.NEW")));

    // Partial files a person keeps beside a name neither stop its transfer nor change; nor
    // does a first folder named where that build kept its record, in any case. Each
    // transfer runs after a start.
    cartella->scrivi("SOFTWARE/02/KERNEL/K1.TXT.PART", "MINE\r\n");
    cartella->scrivi("SOFTWARE/02/KERNEL/K1.S19.PART", "S9030000FC");
    int n = 0;
    for (const QByteArray nome : {"02\\KERNEL\\K1", "RICEZIONE.NEW\\X", "ricezione.new\\Y", "05\\ABCD\\ABCD"}) {
        const QByteArray descrizione = "V5.0" + QByteArray::number(++n);
        RiordinoDopoInterruzione();
        EXPECT_EQ(esegui(gsmsim::ScambioSoftware(nome, {"S104000053A8"}, 100, descrizione)),
                  Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ok", "s01ok"})) << nome.constData();
        const QString base = Files::Percorso(file("SOFTWARE"), QString::fromLatin1(nome));
        EXPECT_EQ(Leggo(base + ".S19"), "S104000053A8") << nome.constData();
        EXPECT_EQ(Leggo(base + ".TXT"), descrizione + "\r\n") << nome.constData();
    }
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K1.TXT.PART")), "MINE\r\n");
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K1.S19.PART")), "S9030000FC");

    // Software and description files that are links to another folder get the transfer at
    // the links' ends, as every rewrite does; the links stay.
    for (const char* estensione : {".S19", ".TXT"}) {
        cartella->scrivi(QString("ALTROVE/K2") + estensione, "old");
        ASSERT_EQ(::symlink(QFile::encodeName(file(QString("ALTROVE/K2") + estensione)),
                            QFile::encodeName(file(QString("SOFTWARE/02/KERNEL/K2") + estensione))), 0);
    }
    EXPECT_EQ(esegui(gsmsim::ScambioSoftware("02\\KERNEL\\K2", {"S104000053A8"}, 100, "V6.00")),
              Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ok", "s01ok"}));
    EXPECT_EQ(Leggo(file("ALTROVE/K2.S19")), "S104000053A8");
    EXPECT_EQ(Leggo(file("ALTROVE/K2.TXT")), "V6.00\r\n");
    for (const char* estensione : {".S19", ".TXT"})
        EXPECT_TRUE(QFileInfo(file(QString("SOFTWARE/02/KERNEL/K2") + estensione)).isSymLink()) << estensione;

    // A block the disk refuses once (here a limit on the file's size) and the station sends
    // again at once leaves the software whole.
    const QByteArray primo = "FP1" + gsmsim::CodificaS19({righe[1]}), secondo = "FP1" + gsmsim::CodificaS19({righe[3]});
    EXPECT_EQ(esegui({"S00", "FP002\\KERNEL\\K3", primo}), Risposte({"s00ok", "fp0ok", "fp1ok"}));
    rlimit vecchio {};
    ::getrlimit(RLIMIT_FSIZE, &vecchio);
    const auto segnale = ::signal(SIGXFSZ, SIG_IGN);
    rlimit stretto = vecchio;
    stretto.rlim_cur = rlim_t(QFileInfo(file("SOFTWARE/02/KERNEL/K3.S19.~zeq")).size() + 2);
    ::setrlimit(RLIMIT_FSIZE, &stretto);
    stazione(secondo);
    ::setrlimit(RLIMIT_FSIZE, &vecchio);
    ::signal(SIGXFSZ, segnale);
    for (const QByteArray& t : {secondo, QByteArray("FP9V7.00")})
        stazione(t);
    EXPECT_EQ(modem.mid(modem.size() - 3), Risposte({"fp1ko01", "fp1ok", "fp9ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K3.S19")), righe[1] + "\r\n" + righe[3]);
    // So does a block the line garbled, sent again.
    QByteArray guasto = secondo;
    guasto.replace(3, 2, "\x1b\x01");
    EXPECT_EQ(esegui({"S00", "FP002\\KERNEL\\K4", primo, guasto, secondo, "FP9V7.01"}),
              Risposte({"s00ok", "fp0ok", "fp1ok", "fp1ko01", "fp1ok", "fp9ok"}));

    // A transfer that lost a block is refused, and the next one starts whole. Frames the line
    // changed, cut short or put a control byte in are refused and stage nothing; each sent
    // again is taken, and what is installed is what the station sent.
    const QByteArray k5 = "FP002\\KERNEL\\K5", fine = "FP9V7.03";
    EXPECT_EQ(esegui({"S00", k5, primo, guasto, "FP9V7.02"}).back(), Risposta("fp9ko01"));
    EXPECT_EQ(esegui({"S00", Garbled(k5, 9, Line::Changed), k5, Garbled(primo, 5, Line::Changed), primo,
                      Garbled(secondo, 5, Line::ControlIn), secondo, Garbled(fine, 4, Line::Dropped), fine}),
              Risposte({"s00ok", "fp0ko01", "fp0ok", "fp1ko01", "fp1ok", "fp1ko01", "fp1ok", "fp9ko01", "fp9ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K5.S19")), righe[1] + "\r\n" + righe[3]);
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K5.TXT")), "V7.03\r\n");
    EXPECT_FALSE(QFileInfo::exists(file("SOFTWARE/02/KEROEL")));
    const QByteArray k9 = "FP002\\KERNEL\\K9", fine9 = "FP9V7.07";
    EXPECT_EQ(esegui({"S00", Garbled(k9, 6, Line::NulIn), k9, primo, secondo, Garbled(fine9, 5, Line::NulIn), fine9}),
              Risposte({"s00ok", "fp0ko01", "fp0ok", "fp1ok", "fp1ok", "fp9ko01", "fp9ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K9.TXT")), "V7.07\r\n");
    // An escape the line garbled in a block (its ESC changed, or the byte after it lost) is
    // refused; the block sent again is taken and the software is whole.
    const QList<QByteArray> escapes{"S00600004844521B", "S113000000001B530000000000000000000000007E",
                                    "S11300100102030405060708090A0B0C0D0E0F1054", "S9030000FC"};
    for (int perso = 0; perso < 2; ++perso) {
        auto s = gsmsim::ScambioSoftware("02\\KERNEL\\K11", escapes, 8, "V7.09");
        QByteArray guasta = gsmsim::Cornice(s[4]);
        const qsizetype esc = guasta.indexOf('\x1b');
        ASSERT_GT(esc, 0);
        if (perso)
            guasta.remove(esc + 1, 1);
        else
            guasta[esc] = '\x1a';
        s.insert(4, guasta);
        const auto risposte = esegui(s);
        EXPECT_EQ(risposte.mid(4, 2), Risposte({"fp1ko01", "fp1ok"})) << perso;
        EXPECT_EQ(risposte.mid(risposte.size() - 2), Risposte({"fp9ok", "s01ok"})) << perso;
        EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K11.S19")), escapes.join("\r\n")) << perso;
    }

    // FP0 and FP9 sent again after their replies were lost are answered ok again, done once.
    const QByteArray k10 = "FP002\\KERNEL\\K10", fine10 = "FP9V7.08";
    EXPECT_EQ(esegui({"S00", k10, k10, primo, secondo, fine10, fine10}),
              Risposte({"s00ok", "fp0ok", "fp0ok", "fp1ok", "fp1ok", "fp9ok", "fp9ok"}));
    EXPECT_EQ(d->Informo->text(), Msg(338) + "2)");
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K10.S19")), righe[1] + "\r\n" + righe[3]);

    // A block of whole records sent again after its reply was lost is taken once. Where blocks
    // split records, one sent again fails the records' checksums and the software stays as it
    // was; data that only repeats inside a record is taken as it comes.
    QList<QByteArray> perRecord{"S00", "FP002\\KERNEL\\K6"};
    for (const QByteArray& r : righe)
        perRecord.append("FP1" + gsmsim::CodificaS19({r}));
    perRecord.insert(4, perRecord[4]);
    EXPECT_EQ(esegui(perRecord + QList<QByteArray>{"FP9V7.04"}).back(), Risposta("fp9ok"));
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K6.S19")), righe.join("\r\n"));
    auto split = gsmsim::ScambioSoftware("02\\KERNEL\\K6", righe, 5, "V7.05");
    split.insert(5, split[5]);
    EXPECT_EQ(esegui(split).mid(split.size() - 3), Risposte({"fp1ok", "fp9ko01", "s01ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K6.S19")), righe.join("\r\n"));
    const QByteArray ff = "S10B0000" + QByteArray(16, 'F');
    const QList<QByteArray> repeating{ff + CalcoloChecksum(ff), "S9030000FC"};
    const auto k7 = esegui(gsmsim::ScambioSoftware("02\\KERNEL\\K7", repeating, 2, "V7.06"));
    EXPECT_EQ(k7.mid(k7.size() - 3), Risposte({"fp1ok", "fp9ok", "s01ok"}));
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K7.S19")), repeating.join("\r\n"));

    // A link left at the description's partial name, leading to no file outside SOFTWARE,
    // goes with the rest: the description is written in SOFTWARE, never where the link leads.
    ASSERT_EQ(::symlink(QFile::encodeName(file("ALTROVE/K8.TXT")), QFile::encodeName(file("SOFTWARE/02/KERNEL/K8.TXT.~zeq"))), 0);
    EXPECT_EQ(esegui(gsmsim::ScambioSoftware("02\\KERNEL\\K8", {"S104000053A8"}, 100, "V8.00")),
              Risposte({"s00ok", "fp0ok", "fp1ok", "fp9ok", "s01ok"}));
    EXPECT_FALSE(QFileInfo::exists(file("ALTROVE/K8.TXT")));
    EXPECT_FALSE(QFileInfo(file("SOFTWARE/02/KERNEL/K8.TXT")).isSymLink());
    EXPECT_EQ(Leggo(file("SOFTWARE/02/KERNEL/K8.TXT")), "V8.00\r\n");
}

TEST_F(StationCommands, ASoftwareTransferCutShortKeepsTheOldSoftware)
{
    const QList<QByteArray> righe{"S1130000285F245F2212226A000424290008237C2A", "S9030000FC"};
    const auto scambio = gsmsim::ScambioSoftware("05\\ABCD\\ABCD", righe, 8, "V2.01");
    // The rest of the transfer with a file of the name read-only: FP9 refuses and names it.
    auto readOnly = [&](const QString& name) {
        return [&, name] {
            const QString path = file(name);
            cartella->scrivi(name, Leggo(path) == "<missing>" ? QByteArray("OLD\r\n") : Leggo(path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
            for (const QByteArray& t : scambio.mid(4, scambio.size() - 5))
                stazione(t);
            EXPECT_EQ(ultima(), Risposta("fp9ko01"));
            EXPECT_TRUE(d->Informo->text().startsWith(Msg(345) + ": ")) << d->Informo->text().toStdString();
            EXPECT_TRUE(d->Informo->text().contains(QDir::toNativeSeparators(path))) << d->Informo->text().toStdString();
            FireWatchdog(d, WatchdogTimer::TimeOutModem);
            EXPECT_EQ(Leggo(path), name.endsWith(".TXT") ? "OLD\r\n" : "old software");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        };
    };
    const struct {
        const char* nome;
        std::function<void()> fine;
    } casi[] = {
        {"time-out", [this] { FireWatchdog(d, WatchdogTimer::TimeOutModem); }},
        {"S01 without FP9", [this] { stazione("S01"); }},
        {"a new FP0", [this] { stazione("S01"); stazione("S00"); stazione("FP005\\X\\X"); }},
        {"lost carrier", [this] { GSM.BufferGSM += "\r\nNO CARRIER\r\n"; GestioneGSM(); }},
        {"hang-up", [this] { d->ChiudoGSM_Click(); }},
        {"FP9 refused for a control byte, then time-out", [this] {
             stazione("FP9V\x01");
             EXPECT_EQ(ultima(), Risposta("fp9ko01"));
             FireWatchdog(d, WatchdogTimer::TimeOutModem);
         }},
        {"FP9 refused for \"S\" and ESC, then time-out", [this] {
             for (const QByteArray t : {"S01", "S00", "FP005\\ABCD\\ABCD", "FP1S", "FP1\x1b", "FP9V2.01"})
                 stazione(t);
             EXPECT_EQ(ultima(), Risposta("fp9ko01"));
             FireWatchdog(d, WatchdogTimer::TimeOutModem);
         }},
        {"FP9 refused for an \"S\" after whole records, then time-out", [this] {
             for (const QByteArray& t : QByteArrayList{"S01", "S00", "FP005\\ABCD\\ABCD",
                                                       "FP1" + gsmsim::CodificaS19({"S9030000FC"}), "FP1S", "FP9V2.01"})
                 stazione(t);
             EXPECT_EQ(ultima(), Risposta("fp9ko01"));
             FireWatchdog(d, WatchdogTimer::TimeOutModem);
         }},
        {"a block refused and not sent again, then FP9 refused", [&] {
             const QByteArray primo = "FP1" + gsmsim::CodificaS19({righe[0]}), ultimo = "FP1" + gsmsim::CodificaS19({righe[1]});
             EXPECT_EQ(esegui({"S01", "S00", scambio[1], primo, "FP1\x1b\x01", ultimo, "FP9V2.01"}),
                       Risposte({"s01ok", "s00ok", "fp0ok", "fp1ok", "fp1ko01", "fp1ok", "fp9ko01"}));
             EXPECT_EQ(d->Informo->text(), Msg(345));
             FireWatchdog(d, WatchdogTimer::TimeOutModem);
         }},
        {"a software folder that takes no new file, named at FP9", [&] {
             stazione("S01");
             const ClosedFolder chiusa(file("SOFTWARE/05"));
             if (!chiusa.closed()) {
                 std::cout << "closed-folder row left out: no folder can be kept from taking a new file here\n";
                 return;
             }
             EXPECT_EQ(esegui({"S00", "FP005\\NEW\\NEW", "FP1" + gsmsim::CodificaS19({righe[1]}), "FP9V2.01"}),
                       Risposte({"s00ok", "fp0ko01", "fp1ko01", "fp9ko01"}));
             EXPECT_TRUE(d->Informo->text().startsWith(Msg(345) + ": " + QDir::toNativeSeparators(file("SOFTWARE/05/NEW"))
                                                        + ": cannot write in " + QDir::toNativeSeparators(file("SOFTWARE/05"))
                                                        + ": "))
                 << d->Informo->text().toStdString();
             FireWatchdog(d, WatchdogTimer::TimeOutModem);
         }},
        {"the program stopped, then started again", [] {
             GSM.reset();
             RiordinoDopoInterruzione();
         }},
        {"a marked description no transfer committed, a new FP0, then a start", [&] {
             stazione("S01");
             cartella->scrivi("SOFTWARE/05/ABCD/ABCD.TXT.~zeq", "V9.99\r\n");
             esegui({"S00", scambio[1], scambio[2]});
             GSM.reset();
             RiordinoDopoInterruzione();
         }},
        {"a marked description that cannot be removed, a new FP0, then a start", [&] {
             stazione("S01");
             cartella->scrivi("SOFTWARE/05/ABCD/ABCD.TXT.~zeq", "V9.99\r\n");
             RimozioneFallisceUnaVolta(file("SOFTWARE/05/ABCD/ABCD.TXT.~zeq"));
             EXPECT_EQ(esegui({"S00", scambio[1], scambio[2]}), Risposte({"s00ok", "fp0ko01", "fp1ko01"}));
             GSM.reset();
             RiordinoDopoInterruzione();
         }},
        {"FP9 refused for read-only software, then time-out", readOnly("SOFTWARE/05/ABCD/ABCD.S19")},
        {"FP9 refused for a read-only description, then time-out", readOnly("SOFTWARE/05/ABCD/ABCD.TXT")},
        {"a two-part name never finished, then a start", [this] {
             esegui({"S00", "FP002\\NAME", "FP1" + gsmsim::CodificaS19({"S9030000FC"})});
             GSM.reset();
             RiordinoDopoInterruzione();
             EXPECT_EQ(QDir(file("SOFTWARE/02")).entryList(QDir::Files), QStringList());
         }},
    };
    for (const auto& c : casi) {
        cartella->scrivi("SOFTWARE/05/ABCD/ABCD.S19", "old software");
        esegui(scambio.mid(0, 4));
        ASSERT_TRUE(QFile::exists(file("SOFTWARE/05/ABCD/ABCD.S19.~zeq"))) << c.nome;
        c.fine();
        EXPECT_EQ(Leggo(file("SOFTWARE/05/ABCD/ABCD.S19")), "old software") << c.nome;
        EXPECT_FALSE(QFile::exists(file("SOFTWARE/05/ABCD/ABCD.S19.~zeq"))) << c.nome;
    }
}

TEST_F(StationCommands, SoftwareBytesConvertToHexRecords)
{
    const struct {
        QByteArray ingresso;
        QByteArray uscita;
        QByteArray resta;
        bool errore;
    } casi[] = {
        {QByteArray("S1\x05\x00\x00\x1bs\xA7", 8), "S105000053A7", "", false},
        {"S", "", "S", false},
        {QByteArray("\x01\x1b", 2), "01", "\x1b", false},
        {QByteArray("\x1b;", 2), "1B", "", false},
        {QByteArray("S1\x1b\x05", 4), "", QByteArray("S1\x1b\x05", 4), true},
        {"", "", "", false},
    };
    for (const auto& c : casi) {
        GSM.BufferS19 = c.ingresso;
        bool errore = false;
        EXPECT_EQ(ConvertoBufferS19(&errore), c.uscita) << c.ingresso.toHex().constData();
        EXPECT_EQ(GSM.BufferS19, c.resta) << c.ingresso.toHex().constData();
        EXPECT_EQ(errore, c.errore);
    }
}

TEST_F(StationCommands, HostileNamesAreRefusedAndCreateNothing)
{
    // The program folder sits two levels down, so an escape upwards would show.
    const QString alto = cartella->path();
    Shell.PathApp = alto + "/uno/due/prog";
    Files::ImpostaCartellaProgramma(Shell.PathApp);
    QDir().mkpath(Shell.PathApp + "/TEMPOR");
    QDir().mkpath(Shell.PathApp + "/SOFTWARE");
    const QByteArray ecu = RigaCatalogo("PUNTO", "PUNTO12");
    const QList<QByteArray> fp0{"..\\..\\x", "05\\..\\x", "\\x\\y", "C:\\x\\y", "/abs\\x", "05\\a/b", "05\\\\x",
                                "05\\a\x01" "b", "05\\ ", "1\\2\\3\\4\\5\\6\\7\\8\\9",
                                "ricezione.~ZEQ\\x", "RICEZIONE.~zeq.\\X", "05.\\x", "05 \\x", "05\\ABCD\\ABCD."};
    const QList<QByteArray> ft0{gsmsim::RecordAggMarca("..", ecu, "MOTORO05"),
                                gsmsim::RecordAggMarca("A/B", ecu, "MOTORO05"),
                                gsmsim::RecordAggMarca("C:", ecu, "MOTORO05"),
                                gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO", ".."), "MOTORO05"),
                                gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO", "A\\B"), "MOTORO05"),
                                gsmsim::RecordAggMarca("FIAT", ecu, "../X"),
                                gsmsim::RecordAggMarca("FIAT", ecu, "M\\X"),
                                gsmsim::RecordAggMarca("FIAT", ecu, "M\x02X"),
                                // names a FAT-formatted folder would store as others
                                gsmsim::RecordAggMarca("FIAT.", ecu, "MOTORO05"),
                                gsmsim::RecordAggMarca("FIAT", RigaCatalogo("PUNTO", "PUNTO12."), "MOTORO05"),
                                gsmsim::RecordAggMarca("FIAT", ecu, "MOTORO.")};
    const auto prima = Elenco(alto);
    for (const QByteArray& n : fp0) {
        // A name holding a control byte is a frame the line garbled: the exchange waits for it again.
        const auto risposte = esegui({"S00", "FP0" + n, "FP1S1\x05", "FP9V1"});
        EXPECT_EQ(risposte, Risposte({"s00ok", "fp0ko01", "fp1ko01", "fp9ko01"}).mid(0, n.contains('\x01') ? 2 : 4))
            << n.constData();
    }
    for (const QByteArray& r : ft0) {
        ASSERT_EQ(r.size(), 208);
        EXPECT_EQ(esegui({"S00", "FT0" + r}), Risposte({"s00ok", "ft0ko01"})) << r.constData();
        EXPECT_TRUE(d->Informo->text().startsWith(Msg(341))) << d->Informo->text().toStdString();
    }
    EXPECT_EQ(Elenco(alto), prima);

    // A good name creates its folders below SOFTWARE only.
    esegui({"S00", "FP005\\ABCD\\ABCD"});
    EXPECT_EQ(ultima(), Risposta("fp0ok"));
    for (const QString& p : Elenco(alto).keys())
        if (!prima.contains(p)) {
            EXPECT_TRUE(p.startsWith("/uno/due/prog/SOFTWARE/")) << p.toStdString();
        }
}
