// Fuzz target: the modem receive path and the station's commands. Two kinds of input:
//
// - Bytes (first byte below 0x80): the first byte picks the state of the link (bits 0-5,
//   with the chunk size) and whether the live-data screen is open (bit 6); the rest arrives
//   in chunks.
// - Sessions (first byte 0x80 and up): the station opens an exchange on the live-data screen
//   and plays one of a few whole transfers built by the station simulator, as the line and
//   the station deliver it. Bits 0-1 of the first byte pick the transfer (a map of values
//   with limits, an S-record map with limits, a software, the map of values and then the
//   software), bits 2-3 its block size. Then come pairs of bytes, an operation and its
//   argument, applied to the frame the station is at (see Operazione); when they run out the
//   station sends the rest of the transfer as it should.
//
// Fails when a file appears anywhere but below TEMPOR and SOFTWARE of the program folder; in
// sessions also when a frame whose check character does not match changes a staged file or
// the state of the exchange, or is answered with anything but its ko01; and when an update or
// a software is installed that is not what the station sent, each frame once and in order.
#include "diagnosis/DatiMotore.h"
#include "ecu_link/StatoLink.h"
#include "gsmsim/lib/Cornice.h"
#include "gsmsim/lib/GsmModel.h"
#include "platform/BoxHost.h"
#include "platform/Files.h"
#include "remote/ModemLink.h"
#include "remote/StatoGSM.h"
#include "shell/Modulo.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

// The font library of the widget application keeps what it allocates for the whole run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {
const int Stati[] = {GSM_CONNESSO, GSM_ATTESA_ATZ, GSM_ATTESA_ATE0, GSM_CHIAMATA, GSM_ATTESA_IDENTITA, GSM_SCAMBIO,
                     GSM_BLOCCHI_MAPPA, GSM_RIGHE_LIMITI, GSM_AGGIORNAMENTO, GSM_BLOCCHI_SOFTWARE};

QTemporaryDir& Radice()
{
    static QTemporaryDir r;
    return r;
}

QString Programma() { return Radice().path() + "/a/b/prog"; }
QString Ini() { return Programma() + "/ZEQINST.INI"; }

// What the program wrote to the modem.
QByteArray uscita;

[[noreturn]] void Fallisco(const char* perche)
{
    fprintf(stderr, "gsmcomandi: %s\n", perche);
    std::abort();
}

// Runs the receive path on bytes as the modem port delivers them, and the further frames of
// the chunk as their queued receive events would.
void Ricevo(const QByteArray& dati)
{
    RicevoGSM(dati);
    for (int k = 0; k < 64 && !GSM.BufferGSM.isEmpty(); ++k) {
        const QByteArray prima = GSM.BufferGSM;
        GestioneGSM();
        if (GSM.BufferGSM == prima)
            break;
    }
    if (GSM.BufferGSM.size() > StatoGSMRec::MaxBufferGSM)
        Fallisco("receive buffer beyond its bound");
}

// Every file below the program folder with a hash of its content, the configuration aside.
QMap<QString, QByteArray> Contenuto()
{
    QMap<QString, QByteArray> e;
    QDirIterator it(Programma(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p == Ini())
            continue;
        QFile f(p);
        QByteArray h;
        if (it.fileInfo().isFile() && f.open(QIODevice::ReadOnly))
            h = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
        e.insert(p, h);
    }
    return e;
}

QByteArray Leggo(const QString& relativo)
{
    QFile f(Programma() + "/" + relativo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ---- the station's transfers ----

QByteArray Riga180(const QByteArray& descrizione, const QByteArray& chiave, const QByteArray& centralina)
{
    return descrizione.leftJustified(41, ' ', true) + "   4" + centralina.leftJustified(120, ' ', true)
           + chiave.leftJustified(12, ' ', true) + "GGG";
}

QByteArray RecordS(const char* tipo, unsigned indirizzo, const QByteArray& dati)
{
    QByteArray corpo;
    corpo += char(dati.size() + 3);
    corpo += char(indirizzo >> 8);
    corpo += char(indirizzo);
    corpo += dati;
    unsigned somma = 0;
    for (char c : corpo)
        somma += static_cast<unsigned char>(c);
    corpo += char(0xFF - (somma & 0xFF));
    return QByteArray(tipo) + corpo.toHex().toUpper();
}

// S-records whose data holds the bytes the frames and the software's encoding escape.
QList<QByteArray> Software(int righe, unsigned seme)
{
    QList<QByteArray> r{RecordS("S0", 0, "PROVA")};
    for (int i = 0; i < righe; ++i) {
        QByteArray dati;
        for (int k = 0; k < 16; ++k) {
            seme = seme * 1103515245u + 12345u;
            static const char speciali[] = {'S', 27, 2, 3, 0, 'S'};
            dati += (seme >> 16) % 5 == 0 ? speciali[(seme >> 8) % 6] : char(seme >> 20);
        }
        r.append(RecordS("S1", 0x1000 + 16 * i, dati));
    }
    r.append(RecordS("S9", 0, {}));
    return r;
}

struct Sessione {
    QList<QByteArray> frame;    // the texts the station sends, in order
    QByteArray mappa;           // the map as installed, "" for a software
    QString fileMappa;          // where the map and the limits are installed
    QList<QByteArray> limiti;
    QByteArray software;        // the software as installed, "" for a catalogue
    QString fileSoftware;
};

void Catalogo(Sessione& s, bool valori, int dimensione)
{
    s.limiti = {"PRESSIONE 0.8 1.4", "TEMPERATURA 20 90", "GIRI 800 6500", "PRESSIONE 0.9 1.5"};
    const QByteArray mappa = valori ? "MOTORO05" : "C_GPL05";
    const QByteArray record = gsmsim::RecordAggMarca("FIAT", Riga180("PUNTO 1.2", "PUNTO12", "IAW 16F"), mappa);
    if (valori) {
        QList<QByteArray> v;
        for (int i = 0; i < 2830; ++i)
            v.append(QByteArray::number(i * 7 % 1000000).rightJustified(6, '0'));
        static const int perBlocco[] = {200, 300, 97, 500};
        s.frame += gsmsim::ScambioCatalogo(record, v, perBlocco[dimensione], s.limiti);
        s.mappa = v.join("\r\n") + "\r\n";
        s.fileMappa = "TEMPOR/FIAT/PUNTO12/CENTRAL1/MOTORO05.QOX";
    } else {
        const QList<QByteArray> righe = Software(3 + 4 * dimensione, 7);
        s.frame += gsmsim::ScambioCatalogoS19(record, righe, s.limiti);
        s.mappa = righe.join("\r\n") + "\r\n";
        s.fileMappa = "TEMPOR/FIAT/PUNTO12/CENTRAL1/C_GPL05.F19";
    }
}

void ConSoftware(Sessione& s, int dimensione)
{
    const QList<QByteArray> righe = Software(12, 11);
    static const int perBlocco[] = {40, 16, 7, 120};
    s.frame += gsmsim::ScambioSoftware("05\\PROVA\\V1", righe, perBlocco[dimensione], "V1.00");
    s.software = righe.join("\r\n");
    s.fileSoftware = "SOFTWARE/05/PROVA/V1.S19";
}

Sessione Scelgo(uint8_t b)
{
    Sessione s;
    const int dimensione = (b >> 2) & 3;
    switch (b & 3) {
    case 0: Catalogo(s, true, dimensione); break;
    case 1: Catalogo(s, false, dimensione); break;
    case 2: ConSoftware(s, dimensione); break;
    default:
        Catalogo(s, true, dimensione);
        ConSoftware(s, dimensione);
        break;
    }
    return s;
}

// ---- the line ----

// The frame of a text with one byte of its body (text and check byte) changed: the check byte
// no longer matches. The simulator frames the changed body, whose own check byte then goes.
QByteArray SenzaControllo(const QByteArray& corpo)
{
    QByteArray f = gsmsim::Cornice(corpo);
    unsigned char x = 0;
    for (char c : corpo)
        x ^= static_cast<unsigned char>(c);
    const int lung = (x == 2 || x == 3 || x == 27) ? 2 : 1;
    f.remove(f.size() - 1 - lung, lung);
    return f;
}

QByteArray Corpo(const QByteArray& testo)
{
    unsigned char x = 0;
    for (char c : testo)
        x ^= static_cast<unsigned char>(c);
    return testo + char(x);
}

// The operations on the frame the station is at. The three that spoil a frame leave the
// station there (it sends the frame again after the program's ko01).
enum Operazione {
    Pulita,        // sent as it is; the station goes on
    Alterata,      // a byte of it changed
    Accorciata,    // a byte of it lost
    Controllo,     // a control byte put in it by the line
    DueVolte,      // sent twice (the first reply was lost)
    Saltata,       // never arrives; the station goes on
    Indietro,      // the station goes back 1-4 frames, sending nothing
    Spezzata,      // arrives in two reads; the station goes on
};

const char ByteControllo[] = {1, 0x0A, 0x0D, 0x7F, 2, 3, 27, 0x1F};

// What the station expects to be installed, kept from the program's replies: every frame
// acknowledged, once, in the order of the transfer.
struct Attesa {
    int inizio = -1;              // the frame that opened the transfer
    int ultimo = -1;              // the transfer's frame last acknowledged
    QList<int> presi;             // the frames acknowledged, each once
    bool fuoriOrdine = false;     // one came before one acknowledged earlier
    void Inizio(int i)
    {
        *this = Attesa();
        inizio = ultimo = i;
    }
    void Preso(int i)
    {
        if (i == ultimo)
            return;
        if (i < ultimo)
            fuoriOrdine = true;
        presi.append(i);
        ultimo = i;
    }
};

class Stazione {
public:
    explicit Stazione(const Sessione& s) : m_s(s) {}

    void Eseguo(uint8_t op, uint8_t arg)
    {
        const int tipo = op % 8;
        if (tipo == Indietro) {
            m_cursore = std::max(0, m_cursore - 1 - arg % 4);
            return;
        }
        if (m_cursore >= m_s.frame.size())
            return;
        QByteArray corpo = Corpo(m_s.frame[m_cursore]);
        switch (tipo) {
        case Pulita: Invio(corpo, m_cursore++); break;
        case DueVolte:
            Invio(corpo, m_cursore);
            Invio(corpo, m_cursore++);
            break;
        case Saltata: ++m_cursore; break;
        case Spezzata: Invio(corpo, m_cursore++, 1 + arg); break;
        case Alterata:
            corpo[arg % corpo.size()] = char(corpo[arg % corpo.size()] ^ (1 + (op >> 3)));
            Invio(corpo, -1);
            break;
        case Accorciata: {
            // A byte 0 lost would leave the check byte right: the next one is lost instead.
            qsizetype p = arg % corpo.size();
            for (qsizetype k = 0; k < corpo.size() && corpo[p] == 0; ++k)
                p = (p + 1) % corpo.size();
            if (corpo[p] == 0)
                return;
            corpo.remove(p, 1);
            Invio(corpo, -1);
            break;
        }
        default:
            corpo.insert(arg % (corpo.size() + 1), ByteControllo[(op >> 3) % 8]);
            Invio(corpo, -1);
            break;
        }
    }

    void Finisco()
    {
        while (m_cursore < m_s.frame.size())
            Eseguo(Pulita, 0);
    }

private:
    // corpo: the frame's text and check byte; indice: the frame of the transfer sent clean, -1
    // for one whose check byte is wrong.
    void Invio(const QByteArray& corpo, int indice, qsizetype taglio = 0)
    {
        const QByteArray trama = indice >= 0 ? gsmsim::Cornice(corpo.chopped(1)) : SenzaControllo(corpo);
        gsmsim::Lettore letto;
        letto.aggiungi(trama);
        if (letto.trame.size() != 1 || letto.trame[0].controlloOk != (indice >= 0)
            || letto.trame[0].testo != corpo.chopped(1))
            Fallisco("the station's frame is not what the target meant");
        const QByteArray testo = letto.trame[0].testo;
        // The program takes the code from the body: a text shorter than three has its check byte in it.
        const QByteArray codice = corpo.left(3);
        const int stato = GSM.StatoGSM;
        const bool controllato = indice < 0 && codice != "S00" && codice != "S01" && codice != "i00";
        QMap<QString, QByteArray> prima;
        if (controllato)
            prima = Contenuto();

        uscita.clear();
        if (taglio > 0 && taglio < trama.size()) {
            Ricevo(trama.left(taglio));
            Ricevo(trama.mid(taglio));
        } else {
            Ricevo(trama);
        }
        gsmsim::Lettore risposte;
        risposte.aggiungi(uscita);
        if (!risposte.fuori.isEmpty())
            Fallisco("a reply went out unframed");
        QList<QByteArray> esiti;
        for (const gsmsim::TramaLetta& r : risposte.trame) {
            if (!r.controlloOk || !gsmsim::ERisposta(r.testo))
                Fallisco("a reply is not one");
            esiti.append(r.testo);
        }
        if (qEnvironmentVariableIsSet("ZEQ_FUZZ_TRACE"))
            fprintf(stderr, "%s%s -> %s\n", indice < 0 ? "bad " : "", testo.left(8).toHex(' ').constData(),
                    esiti.join(' ').constData());

        if (controllato) {
            if (Contenuto() != prima)
                Fallisco("a frame whose check character does not match staged something");
            if (GSM.StatoGSM != stato)
                Fallisco("a frame whose check character does not match moved the exchange on");
            for (const QByteArray& e : esiti)
                if (e != codice.toLower() + "ko01")
                    Fallisco("a frame whose check character does not match was not refused");
        }
        if (indice >= 0 && esiti.size() == 1 && esiti[0] == codice.toLower() + "ok")
            Preso(codice, indice);
    }

    void Preso(const QByteArray& codice, int i)
    {
        if (codice == "FT0") {
            m_limiti.Inizio(-1);
        } else if (codice == "FL0") {
            m_limiti.Inizio(i);
            m_limiti.presi = {i};
        } else if (codice == "FL1" || codice == "FL9") {
            m_limiti.Preso(i);
        } else if (codice == "FP0") {
            m_software.Inizio(i);
        } else if (codice == "FP1" || codice == "FP9") {
            m_software.Preso(i);
        }
        if (codice == "FL9")
            Installato(m_s.fileMappa, m_s.mappa, m_limiti, "map");
        if (codice == "FP9")
            Installato(m_s.fileSoftware, m_s.software, m_software, "software");
    }

    // An installed map comes whole (its blocks are numbered) with the limits lines acknowledged;
    // a software whose blocks were all acknowledged once, in order, comes whole too.
    void Installato(const QString& file, const QByteArray& atteso, const Attesa& a, const char* cosa)
    {
        if (atteso.isEmpty())
            Fallisco("installed what no transfer sent");
        const bool software = file == m_s.fileSoftware;
        if (software) {
            if (a.fuoriOrdine)
                return;
            // The blocks from FP0 to FP9, none missing.
            for (qsizetype k = 0; k < a.presi.size(); ++k)
                if (a.presi[k] != (k ? a.presi[k - 1] : a.inizio) + 1)
                    return;
        }
        if (Leggo(file) != atteso) {
            fprintf(stderr, "gsmcomandi: %s installed as\n%s\n", cosa, Leggo(file).left(2000).constData());
            Fallisco("installed a map or software that the station did not send once, in order");
        }
        if (software || a.fuoriOrdine)
            return;
        QByteArray limiti;
        for (int i : a.presi) {
            const QByteArray& t = m_s.frame[i];
            limiti += t.mid(3, t.size() - 4) + "\r\n";
        }
        const QString nome = file.left(file.lastIndexOf('/')) + "/LIMITI.TXT";
        if (Leggo(nome) != limiti) {
            fprintf(stderr, "gsmcomandi: limits installed as\n%s\n", Leggo(nome).constData());
            Fallisco("installed limits that the station did not send once, in order");
        }
    }

    const Sessione& m_s;
    int m_cursore = 0;
    Attesa m_limiti, m_software;
};

void Pronto()
{
    static bool fatto = false;
    if (fatto)
        return;
    fatto = true;
    if (!QCoreApplication::instance()) {
        // Run by libFuzzer itself: a widget application of our own.
        static int argc = 1;
        static char nome[] = "fuzz_gsmcomandi";
        static char* argv[] = {nome, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    QDir().mkpath(Programma());
    Shell.PathApp = Programma();
    Files::ImpostaCartellaProgramma(Programma());
    Shell.Lingua = 4;
    // No serial device is touched: the screen's port maps to a missing device.
    QFile ini(Ini());
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[PORTE]\r\nCOM1=/nonexistent/ecu\r\nCOM5=/nonexistent/modem\r\n"
                  "[ASSISTENZA]\r\nTelefono=0123456789\r\n");
    BoxHost::ImpostaRisponditore([](const RiquadroMostrato&) { return -1; });
}

// The live-data screen, on which the station's exchanges run.
void Schermo(bool aperto)
{
    const bool widget = qobject_cast<QApplication*>(QCoreApplication::instance());
    Shell.Funzione = aperto && widget ? 2 : 0;
    if (Shell.Funzione == 2 && !DatiMotore::Caricato())
        DatiMotore::Carica();
    GSM.reset();
    GSM.GSMattivo = true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Pronto();
    uscita.clear();
    const QString prog = Programma();
    ImpostaModemDiProva([](const QByteArray& b) { uscita += b; });

    if (data[0] < 0x80) {
        const int scelta = data[0] & 0x3f;
        Schermo(data[0] & 0x40);
        GSM.StatoGSM = Stati[scelta % std::size(Stati)];
        const QByteArray in(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
        const qsizetype pezzo = 1 + scelta / std::size(Stati) % 64;
        for (qsizetype i = 0; i < in.size(); i += pezzo)
            Ricevo(in.mid(i, pezzo));
        if (qEnvironmentVariableIsSet("ZEQ_FUZZ_TRACE"))
            fprintf(stderr, "replies: %s\n", uscita.toHex(' ').constData());
    } else {
        Schermo(true);
        if (Shell.Funzione != 2)
            return 0;
        const Sessione s = Scelgo(data[0]);
        Stazione st(s);
        for (size_t i = 1; i + 1 < size && i < 8192; i += 2)
            st.Eseguo(data[i], data[i + 1]);
        st.Finisco();
    }

    const QString radice = Radice().path();
    QDirIterator it(radice, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p == radice + "/a" || p == radice + "/a/b" || p == prog || p == Ini())
            continue;
        if (!p.startsWith(prog + "/TEMPOR") && !p.startsWith(prog + "/SOFTWARE"))
            Fallisco("a file outside TEMPOR and SOFTWARE");
    }
    QDir(prog + "/TEMPOR").removeRecursively();
    QDir(prog + "/SOFTWARE").removeRecursively();
    ImpostaModemDiProva(nullptr);
    return 0;
}
