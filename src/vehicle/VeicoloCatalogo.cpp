// The vehicle screen's catalogue choice (fuel, catalogue source, make, model, petrol ECU,
// injector rail), the map-table version and the wiring diagram.
#include "vehicle/Veicolo.h"

#include "catalogue/Catalogue.h"
#include "catalogue/MapFiles.h"
#include "catalogue/PersonalMaps.h"
#include "catalogue/StatoCatalogo.h"
#include "ecu_link/DatiCentralina.h"
#include "platform/ExternalProgram.h"
#include "platform/Files.h"
#include "platform/PrivateProfile.h"
#include "remote/ModemLink.h"
#include "shell/Modulo.h"
#include "shell/Procedure.h"
#include "vehicle/SceltaCatalogo.h"
#include "vehicle/StatoVeicolo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

namespace {
using SceltaCatalogo::ChiaveVoce;

// Sets the installation type back to 0 and shows its description; the handlers below call it when
// a pick differs from what the card stored.
void tipoStandard(Veicolo* v)
{
    StatoCatalogo.TipoInstallazione = 0;
    v->MostroTipoInstallazione(DescrizioneTipoMappa(0));
}

// A file that cannot be read gives an empty array, so the parsers that take it find no models and
// no record instead of failing.
QByteArray leggi(const QString& percorso)
{
    QByteArray dati;
    if (!Files::LeggiTutto(percorso, dati))
        return {};
    return dati;
}
} // namespace

// TipoTab 1 selects the staging catalogue under the program's TEMPOR folder, otherwise the program
// folder. Every make file and ECU folder is built on this, so switching MarcaP moves all later
// lookups.
QString Veicolo::baseCatalogo() const
{
    return StatoVeicolo.TipoTab == 1 ? Files::PercorsoApp(QStringLiteral("TEMPOR")) : Shell.PathApp;
}

QString Veicolo::marcaCartella() const
{
    // The card holds 15 characters of the make; its file and folder carry the whole name,
    // which the make list shows.
    const QListWidgetItem* voce = ElMarca->currentItem();
    // Example: the list shows a make longer than 15 characters and the card holds its first 15;
    // the keys match, so the full list text names the folder.
    if (voce && ElMarca->currentRow() >= 0 && ChiaveVoce(voce->text(), 15) == ChiaveVoce(StatoVeicolo.MarcaAuto, 15))
        return voce->text().trimmed();
    return StatoVeicolo.MarcaAuto.trimmed();
}

QString Veicolo::fileMarca() const
{
    const QString marca = marcaCartella();
    // A make that Files::ComponenteValido rejects gives "", which callers treat as no make file.
    if (!Files::ComponenteValido(marca + QStringLiteral(".PRN")))
        return {};
    return Files::Percorso(baseCatalogo(), marca + QStringLiteral(".PRN"));
}

// Changing the fuel clears the whole chain of make, model and petrol ECU, both the lists and the
// stored state. The blockers keep these clears from firing the list handlers in turn.
void Veicolo::Impianto_Click()
{
    StatoCatalogo.TipoGas = Impianto->currentIndex();
    {
        QSignalBlocker a(ElMarca), b(ElModello), c(CentrBenz);
        ElMarca->setCurrentRow(-1);
        StatoVeicolo.MarcaAuto.clear();
        ElModello->clear();
        ElDir->clear();
        StatoVeicolo.ModelloAuto.clear();
        CentrBenz->clear();
        DirCentr->clear();
        StatoVeicolo.CentrBenzina.clear();
        StatoCatalogo.DirCentralina.clear();
    }
    Shell.DatiModificati = true;
    // The make list is refilled for the new fuel with its signals blocked, so filling it selects
    // nothing.
    QSignalBlocker blocco(ElMarca);
    ElencoStampe(baseCatalogo(), ElMarca, StatoCatalogo.TipoGas);
}

void Veicolo::MarcaP_Click()
{
    const int valore = MarcaP->isChecked() ? 1 : 0;
    if (valore != StatoVeicolo.TipoTab)
        Shell.DatiModificati = true;
    StatoVeicolo.TipoTab = valore;
    const QString tempor = Files::PercorsoApp(QStringLiteral("TEMPOR"));
    // The staging catalogue needs its TEMPOR folder; it is created when the Esiste check fails.
    if (valore == 1 && !Esiste(tempor, 16))
        Files::CreaCartella(tempor);
    {
        QSignalBlocker blocco(ElMarca);
        ElencoStampe(baseCatalogo(), ElMarca, StatoCatalogo.TipoGas);
    }
    // Clears the chain and fills the make list again, so a switch of catalogue never keeps a make,
    // model or ECU from the other one.
    Impianto_Click();
}

// A single click only clears what depends on the make; the make itself is committed by the double
// click.
void Veicolo::ElMarca_Click()
{
    QSignalBlocker a(ElModello), b(CentrBenz);
    ElModello->clear();
    ElDir->clear();
    CentrBenz->clear();
    DirCentr->clear();
    StatoVeicolo.MarcaAuto.clear();
    StatoVeicolo.ModelloAuto.clear();
    StatoVeicolo.CentrBenzina.clear();
    StatoCatalogo.DirCentralina.clear();
}

void Veicolo::selezionoMarca(const QString& marca)
{
    QStringList voci;
    for (int i = 0; i < ElMarca->count(); ++i)
        voci << ElMarca->item(i)->text();
    const int i = SceltaCatalogo::VoceUnica(voci, marca, 15);
    // A negative index from VoceUnica means no single item matches the make on its first 15
    // characters; nothing changes then.
    if (i < 0)
        return;
    {
        QSignalBlocker blocco(ElMarca);
        ElMarca->setCurrentRow(i);
    }
    ElMarca_Click();
    // ElMarca_Click cleared MarcaAuto; it is restored to the chosen make before the double click,
    // so that handler finds the same make and keeps the map type.
    StatoVeicolo.MarcaAuto = Fisso(ElMarca->item(i)->text().trimmed(), 15);
    ElMarca_DblClick();
}

void Veicolo::ElMarca_DblClick()
{
    QListWidgetItem* voce = ElMarca->currentItem();
    if (!voce || ElMarca->currentRow() < 0)
        return;
    Shell.DatiModificati = true;
    // Compared on the width the card stores, so a long make name keeps its map type.
    if (ChiaveVoce(voce->text(), 15) != ChiaveVoce(StatoVeicolo.MarcaAuto, 15))
        tipoStandard(this);
    StatoVeicolo.MarcaAuto = Fisso(voce->text().trimmed(), 15);
    Aggiorno_Modelli();
    Leggo_VersioneTab();
}

void Veicolo::Aggiorno_Modelli()
{
    QSignalBlocker blocco(ElModello);
    // ElModello holds the model descriptions and ElDir, at the same rows, their keys;
    // ElModello_DblClick relies on that pairing.
    ElModello->clear();
    ElDir->clear();
    const QString file = fileMarca();
    // No fuel chosen, no usable make name or no make file leaves both lists empty.
    if (Impianto->currentIndex() < 0 || file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The staging catalogue is offered whole: an update that was committed and could not
    // finish is finished first, and while it cannot be its models are not offered.
    if (StatoVeicolo.TipoTab == 1 && !ConcludoAggiornamento())
        return;
    for (const SceltaCatalogo::VoceModello& m : SceltaCatalogo::ElencoModelli(leggi(file), Impianto->currentIndex())) {
        ElModello->addItem(CatalogoTesto::Windows1252(m.descrizione));
        ElDir->addItem(QString::fromLatin1(m.chiave));
    }
}

void Veicolo::ElModello_Click()
{
    QSignalBlocker blocco(CentrBenz);
    CentrBenz->clear();
    DirCentr->clear();
    StatoVeicolo.CentrBenzina.clear();
    StatoCatalogo.DirCentralina.clear();
}

// Reads the picked model's record from the make file through the key in the same row of ElDir, and
// offers the ECUs that record lists.
void Veicolo::ElModello_DblClick()
{
    const int pos = ElModello->currentRow();
    if (pos < 0)
        return;
    Shell.DatiModificati = true;
    // The hidden key list never has a selection of its own: a model picked while a key is
    // held sets the map type back to standard.
    if (!StatoVeicolo.ModelloAuto.trimmed().isEmpty())
        tipoStandard(this);
    {
        QSignalBlocker blocco(CentrBenz);
        CentrBenz->clear();
        DirCentr->clear();
    }
    const QString file = fileMarca();
    QByteArray record;
    // The row is checked against ElDir too, since the two lists are filled together but read
    // separately.
    if (!file.isEmpty() && QFileInfo(file).isFile() && pos < ElDir->count() &&
        SceltaCatalogo::RecordModello(leggi(file), ElDir->item(pos)->text(), record)) {
        // Four bytes at offset 41 of the record go to NValvo; twelve at offset 165 become
        // ModelloAuto.
        NValvo->setText(QString::fromLatin1(record.mid(41, 4)).trimmed());
        QSignalBlocker blocco(CentrBenz);
        for (const SceltaCatalogo::VoceCentralina& c : SceltaCatalogo::CentralineOfferte(record, Impianto->currentIndex())) {
            CentrBenz->addItem(CatalogoTesto::Windows1252(c.nome));
            // Each offered ECU gets its folder name CENTRAL plus its slot, in DirCentr at the same
            // row.
            DirCentr->addItem(QStringLiteral("CENTRAL%1").arg(c.slot));
        }
        // When no record is found ModelloAuto keeps its previous value.
        StatoVeicolo.ModelloAuto = QString::fromLatin1(record.mid(165, 12));
    }
    Leggo_VersioneTab();
}

void Veicolo::CentrBenz_DblClick()
{
    const int pos = CentrBenz->currentRow();
    if (pos < 0 || !CentrBenz->currentItem())
        return;
    const QString voce = CentrBenz->currentItem()->text();
    if (ChiaveVoce(voce, 25) != ChiaveVoce(StatoVeicolo.CentrBenzina, 25))
        tipoStandard(this);
    StatoVeicolo.CentrBenzina = Fisso(voce.left(25), 25);
    StatoVeicolo.IndiceCentrBenz = pos;
    const QString prima = StatoVeicolo.CentralinaSel.trimmed();
    // The previous slot is the last digit of CentralinaSel, 0 when it has none. Example:
    // "CENTRAL3" gives 3, and picking row 2 (2 + 1 = 3) leaves the data unmodified.
    const int slotPrima = !prima.isEmpty() && prima.back().isDigit() ? prima.back().digitValue() : 0;
    if (slotPrima != pos + 1)
        Shell.DatiModificati = true;
    StatoVeicolo.CentralinaSel = Fisso(pos < DirCentr->count() ? DirCentr->item(pos)->text().trimmed() : QString(), 12);
    const QStringList parti = {marcaCartella(), StatoVeicolo.ModelloAuto.trimmed(),
                               StatoVeicolo.CentralinaSel.trimmed()};
    bool validi = true;
    for (const QString& p : parti)
        validi = validi && Files::ComponenteValido(p);
    // The ECU folder is base/make/model/slot; any part that is not a valid path component leaves
    // DirCentralina empty, and Leggo_VersioneTab then shows the bare label.
    StatoCatalogo.DirCentralina = validi ? Files::Percorso(baseCatalogo(), parti.join(QLatin1Char('/'))) : QString();
    Leggo_VersioneTab();
}

void Veicolo::ModValvole_Click()
{
    const int pos = ModValvole->currentIndex();
    if (pos < 0)
        return;
    const QString voce = ModValvole->itemText(pos);
    if (ChiaveVoce(voce, 25) != ChiaveVoce(StatoVeicolo.ModValvola, 25))
        tipoStandard(this);
    Shell.DatiModificati = true;
    StatoVeicolo.ModValvola = Fisso(voce.left(25), 25);
    // The valve folder follows the list position: index 0 gives VALVOLE/MODEL_1.
    StatoVeicolo.DirValvole = Files::PercorsoApp(QStringLiteral("VALVOLE/MODEL_%1").arg(pos + 1));
}

// Builds the map-table version label from the chosen ECU folder. An .F19 file, whose first line is
// the header, takes precedence over the .QOX map; the names come from the fuel (METANO or C_META
// for gas 1, otherwise MOTORO or C_GPL) and DueCifre(tipo).
void Veicolo::Leggo_VersioneTab()
{
    QString testo = QStringLiteral("Tab_Vers. ");
    const QString cartella = StatoCatalogo.DirCentralina.trimmed();
    const int tipo = DatiCentralina.TipoCentralina;
    if (cartella.isEmpty()) {
    } else if (tipo == 0) {
        testo = QStringLiteral("Tab_Vers. Z-World");
    } else {
        const QString nn = DueCifre(tipo);
        const bool metano = StatoCatalogo.TipoGas == 1;
        const QString mappa = Files::Trova(cartella, (metano ? QStringLiteral("METANO") : QStringLiteral("MOTORO")) + nn + QStringLiteral(".QOX"));
        const QString f19 = Files::Trova(cartella, (metano ? QStringLiteral("C_META") : QStringLiteral("C_GPL")) + nn + QStringLiteral(".F19"));
        if (QFileInfo(f19).isFile()) {
            QFile f(f19);
            if (f.open(QIODevice::ReadOnly)) {
                QByteArray riga = f.readLine(4096);
                while (riga.endsWith('\n') || riga.endsWith('\r'))
                    riga.chop(1);
                testo = SceltaCatalogo::VersioneDaIntestazione(riga);
            }
        } else if (QFileInfo(mappa).isFile()) {
            if (FormattoFile(mappa) == 0) {
                QFile f(mappa);
                // The version is the 8-byte record number 2827, counted from 1: offset (2827 - 1)
                // * 8 = 22608. It is read only when FormattoFile returns 0, and a record shorter
                // than 6 bytes leaves the bare label.
                if (f.open(QIODevice::ReadOnly) && f.seek(qint64(2827 - 1) * 8)) {
                    const QByteArray record = f.read(8);
                    if (record.size() >= 6)
                        testo = SceltaCatalogo::VersioneDaRecord(record);
                }
            }
        }
    }
    Versione_Tab->setText(testo);
}

void Veicolo::LanciaSchemi_Click()
{
    // Make, model and slot are checked in that order; the first empty one beeps and shows its
    // message, 143, 144 or 145.
    const std::pair<const QString*, int> controlli[] = {
        {&StatoVeicolo.MarcaAuto, 143}, {&StatoVeicolo.ModelloAuto, 144}, {&StatoVeicolo.CentralinaSel, 145}};
    for (const auto& [valore, messaggio] : controlli)
        if (valore->trimmed().isEmpty()) {
            Beep();
            Avviso(messaggio);
            return;
        }
    const QString programma = ProgrammaEsterno(QStringLiteral("ACRORD32.EXE"));
    const QString cartella = CartellaProgrammaEsterno(QStringLiteral("ACROBAT"), QStringLiteral("ACRORD32.EXE"), false);
    // Without a reader folder nothing is launched and 202 is shown.
    if (cartella.isEmpty()) {
        Avviso(202);
        return;
    }
    // Always below the program folder, also for the staging catalogue.
    const QString marca = marcaCartella();
    const QString modello = StatoVeicolo.ModelloAuto.trimmed();
    const QString slot = StatoVeicolo.CentralinaSel.trimmed();
    QString schema;
    if (Files::ComponenteValido(marca) && Files::ComponenteValido(modello) && Files::ComponenteValido(slot)) {
        const QString base = marca + QLatin1Char('/') + modello + QLatin1Char('/') + slot + QLatin1Char('/') + modello;
        QStringList finali;
        // For fuel 1 the diagram with an M after the model name is tried first. Example:
        // make/MOD/CENTRAL1/MODM.PDF, then make/MOD/CENTRAL1/MOD.PDF.
        if (StatoCatalogo.TipoGas == 1)
            finali << QStringLiteral("M.PDF");
        finali << QStringLiteral(".PDF");
        for (const QString& fine : finali) {
            const QString p = Files::PercorsoApp(base + fine);
            if (QFileInfo(p).isFile()) {
                schema = p;
                break;
            }
        }
    }
    // No diagram file for the chosen make, model and slot shows 200.
    if (schema.isEmpty()) {
        Avviso(200);
        return;
    }
    // The path is one argument, blanks and all. The desktop's opener ends non-zero at once
    // when nothing can show the file: 202. A reader still running by then has opened it, and
    // however it ends later raises no box. The folder is remembered after every launch that
    // did not fail.
    const QString ini = FileConfigurazione();
    const EsitoProgramma esito =
        AvvioSenzaAttendere(Files::Percorso(cartella, programma), {schema}, [cartella, ini](const EsitoProgramma& e) {
            if (e.inCorso || (e.terminato && e.codice == 0))
                ScrivoProfilo(QStringLiteral("ACROBAT"), QStringLiteral("Directory"), cartella, ini);
            else
                Avviso(202);
        });
    // A launch that could not start shows 202 here; what happens after the start is left to the
    // callback above.
    if (!esito.avviato)
        Avviso(202);
}
