/*
 * Imports update files from a folder the user picks, usually on a removable volume, into the
 * program. The user picks the folder with the "..." button or types it, and OK runs the update.
 * Tastook_Click gathers every ".DAT" file there and first checks that none has an unreadable name
 * and that every file the update would replace can be replaced. It then hands each file, by its
 * kind, to the matching import or copy. While it runs, m_inCorso and Abilito lock the buttons and
 * closing, and the labels then report the last outcome.
 */
#include "catalogue/AggModel.h"

#include "catalogue/MediaImport.h"
#include "catalogue/Catalogue.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "shell/Modulo.h"
#include "shell/Procedure.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>

namespace {
// Folder picker used instead of the system dialog whenever it is set; DiscoOr_Click passes it the
// form and the starting folder and takes an empty result as a cancel.
AggModel::SceltaCartella g_scelta;
}

void AggModel::ImpostaSceltaCartella(SceltaCartella scelta)
{
    g_scelta = std::move(scelta);
}

// The first valid, ready volume under /media/ or /run/media/ gives its parent, e.g. root
// /media/u/DISK gives /media/u; without one, the user's media folders, /media and /mnt are tried,
// only when USER is set, and the home folder comes last.
QString AggModel::CartellaPartenza()
{
    // A removable volume is mounted below /media/<user> or /run/media/<user>: start in the
    // folder that lists them.
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString radice = v.rootPath();
        if (v.isValid() && v.isReady()
            && (radice.startsWith(QLatin1String("/media/")) || radice.startsWith(QLatin1String("/run/media/"))))
            return QFileInfo(radice).absolutePath();
    }
    const QString utente = qEnvironmentVariable("USER");
    const QStringList candidati = {QStringLiteral("/run/media/") + utente, QStringLiteral("/media/") + utente,
                                   QStringLiteral("/media"), QStringLiteral("/mnt")};
    for (const QString& c : candidati)
        if (!utente.isEmpty() && QFileInfo(c).isDir())
            return c;
    return QDir::homePath();
}

AggModel::AggModel()
{
    resize(640, 480);
    Intitolo = CreoIntitolo(this);

    BoxModel = new QGroupBox(this);
    BoxModel->setGeometry(0, 60, 500, 280);
    for (int i = 0; i < 4; ++i) {
        LabModel[i] = new QLabel(BoxModel);
        LabModel[i]->setWordWrap(true);
    }
    LabModel[0]->setGeometry(16, 20, 468, 24);
    DiscoOr = new QPushButton(QStringLiteral("..."), BoxModel);
    Direttiva = new QLineEdit(BoxModel);
    Direttiva->setGeometry(16, 50, 420, 26);
    DiscoOr->setGeometry(444, 50, 40, 26);
    LabModel[1]->setGeometry(16, 88, 340, 24);
    Tastook = new QPushButton(QStringLiteral("OK"), BoxModel);
    Tastook->setGeometry(384, 86, 100, 28);
    LabSegna = new QLabel(BoxModel);
    LabSegna->setGeometry(16, 128, 468, 24);
    LabSegna->hide();
    LabModel[2]->setGeometry(16, 160, 468, 44);
    LabModel[3]->setGeometry(16, 212, 468, 44);

    LogoZEQ = new QLabel(this);
    LogoZEQ->setGeometry(0, 0, 120, 60);
    LogoZEQ->setScaledContents(true);
    Esci = new QPushButton(this);
    Esci->setGeometry(0, 0, 100, 40);
    Esci->setIconSize(QSize(90, 34));

    connect(DiscoOr, &QPushButton::clicked, this, [this] { DiscoOr_Click(); });
    connect(Tastook, &QPushButton::clicked, this, [this] { Tastook_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });
}

void AggModel::Form_Load()
{
    CaricoImmagine(3008, LogoZEQ);
    CaricoImmagine(IdRisorsa(132), Esci);
    setWindowTitle(Msg(322));
    Intitolo->setText(Msg(322));
    LabModel[0]->setText(Msg(319));
    LabModel[1]->setText(Msg(320));
    LabModel[2]->clear();
    LabModel[3]->clear();
    LabSegna->setText(Msg(321));
    Form_Resize();
}

// With the 640x480 start size the box is centred at x 70, the logo sits at (32, 396), 5% in from
// the left and bottom, and Esci at (470, 416), flush with the box's right edge and the logo's
// bottom.
void AggModel::Form_Resize()
{
    if (!Intitolo)
        return;
    const int w = width();
    const int h = height();
    Intitolo->setGeometry(0, 10, w, 40);
    BoxModel->move((w - BoxModel->width()) / 2, BoxModel->y());
    const int logoX = int(w * 0.05);
    const int logoY = h - LogoZEQ->height() - int(h * 0.05);
    LogoZEQ->move(logoX, logoY);
    Esci->move(BoxModel->x() + BoxModel->width() - Esci->width(), logoY + LogoZEQ->height() - Esci->height());
}

void AggModel::Form_KeyDown(int& keyCode, int shift)
{
    // Esc without modifiers is consumed (keyCode set to 0) and acts as the exit button.
    if (keyCode == Tasti::Esc && shift == 0) {
        keyCode = 0;
        Esci_Click();
    }
}

void AggModel::ChiusuraUtente()
{
    // An update in progress cannot be closed by the user.
    if (m_inCorso)
        return;
    Scarica();
}

void AggModel::Esci_Click()
{
    if (m_inCorso)
        return;
    Scarica();
}

void AggModel::DiscoOr_Click()
{
    // A typed folder is the dialog's start; otherwise CartellaPartenza picks it. A cancelled
    // choice leaves the field as it was.
    const QString partenza = Direttiva->text().trimmed().isEmpty() ? CartellaPartenza() : Direttiva->text().trimmed();
    const QString scelta = g_scelta ? g_scelta(this, partenza)
                                    : QFileDialog::getExistingDirectory(this, Msg(319), partenza);
    if (!scelta.isEmpty())
        Direttiva->setText(QDir::toNativeSeparators(scelta));
}

void AggModel::Abilito(bool si)
{
    DiscoOr->setEnabled(si);
    Direttiva->setEnabled(si);
    Esci->setEnabled(si);
    Tastook->setEnabled(si);
}

void AggModel::Mostro(QLabel* etichetta, const QString& testo)
{
    etichetta->setText(testo);
    // The kind of file being imported is on screen before its import starts.
    if (isVisible())
        repaint();
}

void AggModel::Tastook_Click()
{
    // A second press while an update runs is ignored; m_inCorso is cleared again only at the end
    // of this method.
    if (m_inCorso)
        return;
    m_inCorso = true;
    Abilito(false);
    LabModel[3]->clear();
    LabSegna->show();

    // The field shows native separators (DiscoOr_Click), so they are turned back before the path
    // is used.
    const QString cartella = QDir::fromNativeSeparators(Direttiva->text().trimmed());
    QFileInfoList trovati;
    if (!cartella.isEmpty() && QFileInfo(cartella).isDir()) {
        // "*.DAT": the extension is exactly ".DAT", in any case.
        const QFileInfoList voci = QDir(cartella).entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                                QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& fi : voci) {
            const QString nome = fi.fileName().toUpper();
            // The length test leaves out a file named just ".DAT".
            if (nome.endsWith(QLatin1String(".DAT")) && nome.size() > 4)
                trovati.append(fi);
        }
    }

    int risultato = Importo::Nessuno;
    bool interrotto = false;
    // An update file whose name does not decode is missing from the search: it fails.
    for (const QByteArray& n : Files::NomiIllegibili(cartella)) {
        // Only names ending in ".DAT" count; the outcome becomes an error with no cause text.
        if (n.toUpper().endsWith(".DAT")) {
            risultato = Importo::Errore;
            interrotto = true;
            Beep();
            Avviso(329);
            break;
        }
    }
    // Nothing is replaced unless every file the update would replace can be: a read-only file
    // is the person's. The one that stops the update is named, with the reason.
    // A file of the program folder that stops an import is named with the system's reason too;
    // message 329 alone sends the person to the update disk.
    QString causa;
    QStringList nomi;
    for (const QFileInfo& fi : trovati)
        nomi << fi.fileName();
    QString ostacolo;
    // Sostituibili gets every found name; when it fails, the reason in ostacolo becomes causa, and
    // a non-empty causa makes the loop below import nothing.
    if (!Sostituibili(nomi, cartella, ostacolo)) {
        causa = CauseText(ostacolo);
        risultato = Importo::Errore;
        interrotto = true;
        Beep();
        Avviso(329, 140, 0, causa);
    }
    for (const QFileInfo& fi : causa.isEmpty() ? trovati : QFileInfoList()) {
        const QString nome = fi.fileName().toUpper();
        // The kind comes from the upper-cased name; a name matching no other kind is imported as
        // models.
        const TipoAggiornamento tipo = TipoFileAggiornamento(nome);
        ostacolo.clear();
        if (tipo == TipoAggiornamento::Valvole) {
            Mostro(LabModel[2], Msg(324));
            risultato = ImportoValvole(fi.fileName(), cartella, &ostacolo);
        } else if (tipo == TipoAggiornamento::FileDati) {
            Mostro(LabModel[2], Msg(325));
            risultato = ImportoFileDati(fi.fileName(), cartella, &ostacolo);
        } else if (tipo == TipoAggiornamento::VersioneDati) {
            Mostro(LabModel[2], Msg(326));
            // A data version file is copied into the program folder under its upper-cased name. A
            // failed copy gives no beep or warning here; its cause shows only in the final label.
            if (!CopyFromMedia(fi.filePath(), Files::PercorsoApp(nome), ostacolo)) {
                // A copy that fails abandons the search.
                causa = CauseText(ostacolo);
                risultato = Importo::Errore;
                interrotto = true;
                break;
            }
            risultato = Importo::Fatto;
        } else {
            Mostro(LabModel[2], Msg(327));
            risultato = ImportoModelli(fi.fileName(), cartella, &ostacolo);
        }
        // Any outcome other than Fatto beeps and warns with the cause, but only Errore marks the
        // update as interrupted; the loop goes on to the next file.
        if (risultato != Importo::Fatto) {
            if (risultato == Importo::Errore)
                interrotto = true;
            causa = CauseText(ostacolo);
            Beep();
            Avviso(329, 140, 0, causa);
        }
    }

    Abilito(true);
    LabSegna->hide();
    m_inCorso = false;
    // The final text depends on interrotto and on the last file's outcome only. Example: a first
    // file with Errore and a second with Fatto still show 329 with the first file's cause, since
    // causa changes only when an outcome is not Fatto.
    if (trovati.isEmpty() && !interrotto) {
        LabModel[2]->setText(Msg(323));
    } else if (interrotto) {
        LabModel[3]->setText(Msg(329) + causa);
    } else if (risultato == Importo::Nessuno) {
        LabModel[3]->setText(Msg(323));
    } else {
        LabModel[2]->clear();
        LabModel[3]->setText(Msg(328));
    }
}
