/*
 * Builds and runs the engine-data screen: an engine page of 13 value boxes with leader lines onto
 * a picture, and a graph page with a 16-row value list and four trace panes. Form_Load connects
 * reception, opens the serial port, sends the start commands and starts the timers. On each
 * VisDati tick the newest row of Diagnosi.DatiVideo is copied into both pages and AggiornoGrafici
 * extends the traces, keeping DatiVideo[1] as the last drawn sample. Dati_Out watches for missing
 * data, TimeOutTx for a missing answer and TimeOutModem for the modem; the static helpers reach
 * them through Istanza() and do nothing when no screen is open. Form_Unload stops the timers,
 * flushes the recording, returns the ECU to normal data and closes the ports.
 */
#include "diagnosis/DatiMotore.h"

#include "diagnosis/Grafici.h"
#include "diagnosis/RigaDati.h"
#include "diagnosis/TarMP.h"
#include "ecu_link/DatiCentralina.h"
#include "ecu_link/StatoLink.h"
#include "platform/PictureBox.h"
#include "platform/PrivateProfile.h"
#include "platform/Resources.h"
#include "platform/SerialControl.h"
#include "platform/Timer.h"
#include "remote/ModemLink.h"
#include "remote/StatoGSM.h"
#include "shell/Modulo.h"
#include "shell/Procedure.h"
#include "shell/ZEQ_Inst.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

// Design of the pages, in twips.
constexpr int LarghezzaSfondo = 12000;
constexpr int AltezzaSfondo = 7215;
// Gap in twips between the page and the button row, between neighbouring buttons, and below the
// status lines (Form_Resize, StatusLinesFit).
constexpr int Distanza = 105;

// Rosso is the Y-axis line, the trace ink and the lamp for fuel 'B'; Blu the X-axis line; Bianco
// the pane and grid colour and the lamp when the fuel is unknown; Verde the lamp for 'G'.
const QColor Rosso(255, 0, 0);
const QColor Blu(0, 0, 255);
const QColor Bianco(255, 255, 255);
const QColor Nero(0, 0, 0);
const QColor Verde(0, 255, 0);

// Channels shown by the display timer, in its order.
constexpr int CanaliMostrati[] = {12, 7, 10, 11, 0, 1, 14, 3, 8, 6, 2, 9, 4};
// Engine-page boxes in caption order, with their place (twips) and the point of the engine
// picture their leader line goes to.
struct PostoBox {
    // k indexes BoxDati, DatiMot and Graf.Canali; left/top place the box; versoX/versoY is the
    // engine point the leader line aims at.
    int k, left, top;
    int versoX, versoY;
};
// Entries at left 120 form the left column, those at 8930 the right; channels 5, 13 and 15 have no
// box here (slot 5 of BoxDati holds the graph page's list, 15 is the lamp).
constexpr PostoBox PostiMotore[13] = {
    {7, 120, 600, 3600, 2400},   {10, 120, 1500, 3600, 2900},  {12, 120, 2400, 3900, 3500},
    {11, 120, 3300, 4000, 4200}, {0, 120, 4200, 4300, 4800},   {1, 120, 5100, 4600, 5300},
    {14, 120, 6000, 5000, 5600}, {9, 8930, 600, 8400, 2400},   {4, 8930, 1500, 8400, 3000},
    {8, 8930, 2400, 8200, 3600}, {3, 8930, 3300, 7900, 4200},  {6, 8930, 4200, 7600, 4800},
    {2, 8930, 5100, 7300, 5300},
};
// A remote exchange disables the page backgrounds against input only: the values and their
// captions keep being shown, so they keep their colour.
const QString ValoriLeggibili = QStringLiteral("QGroupBox,QLabel{color:black}");

// Box size in twips: a left box spans 120..3070, a right one 8930..11880, inside the 12000-twip
// page.
constexpr int LarghezzaBox = 2950;
constexpr int AltezzaBox = 780;

// A flat 81x57-pixel button whose icon fills it; its pictures are set later in Form_Load by
// ImmaginiTasto.
QPushButton* Tasto(QWidget* padre, const char* nome)
{
    auto* b = new QPushButton(padre);
    b->setObjectName(QLatin1String(nome));
    b->setFixedSize(81, 57);
    b->setIconSize(QSize(81, 57));
    b->setFlat(true);
    return b;
}

} // namespace

// The title comes first and Esci last: Form_Resize lays nothing out until both exist, so resize
// events fired while the widgets are being built are harmless.
DatiMotore::DatiMotore()
{
    setWindowTitle(QStringLiteral("DATI MOTORE"));
    setSizeGripEnabled(true);
    Intitolo = CreoIntitolo(this, QStringLiteral("DATI MOTORE"), true);
    creoPaginaMotore();
    creoPaginaGrafici();

    // The engine page is the one shown at start, so its button starts disabled; the two page
    // buttons always have opposite states afterwards.
    PaginaMotore = Tasto(this, "PaginaMotore");
    PaginaMotore->setEnabled(false);
    PaginaGrafici = Tasto(this, "PaginaGrafici");
    T_MapTPS = Tasto(this, "T_MapTPS");
    TastoGSM = Tasto(this, "TastoGSM");
    // TastoGSM is shown by Form_Load once it has its pictures; ChiudoGSM only during a call
    // (MostroChiamataGSM).
    TastoGSM->setVisible(false);
    ChiudoGSM = Tasto(this, "ChiudoGSM");
    ChiudoGSM->setVisible(false);
    Informo = new QLabel(this);
    Informo->setObjectName(QStringLiteral("Informo"));
    Informo->setWordWrap(true);
    Registrazione = new QLabel(this);
    Registrazione->setObjectName(QStringLiteral("Registrazione"));
    Registrazione->setWordWrap(true);
    Registrazione->setStyleSheet(QStringLiteral("color:#c00000"));
    Esci = Tasto(this, "Esci");

    // Display refresh (300), no-data watchdog (2000), answer timeout (5000) and modem timeout
    // (5000); Form_Load starts the first two.
    VisDati = new FormTimer(this, 300, false);
    Dati_Out = new FormTimer(this, 2000, false);
    TimeOutTx = new FormTimer(this, 5000, false);
    TimeOutModem = new FormTimer(this, 5000, false);
    connect(VisDati, &FormTimer::Timer, this, &DatiMotore::VisDati_Timer);
    connect(Dati_Out, &FormTimer::Timer, this, &DatiMotore::Dati_Out_Timer);
    connect(TimeOutTx, &FormTimer::Timer, this, &DatiMotore::TimeOutTx_Timer);
    connect(TimeOutModem, &FormTimer::Timer, this, &DatiMotore::TimeOutModem_Timer);
    connect(Esci, &QPushButton::clicked, this, &DatiMotore::Esci_Click);
    connect(T_MapTPS, &QPushButton::clicked, this, &DatiMotore::T_MapTPS_Click);
    connect(TastoGSM, &QPushButton::clicked, this, &DatiMotore::TastoGSM_Click);
    connect(ChiudoGSM, &QPushButton::clicked, this, &DatiMotore::ChiudoGSM_Click);
    Informo->setVisible(false);
    connect(PaginaMotore, &QPushButton::clicked, this, &DatiMotore::PaginaMotore_Click);
    connect(PaginaGrafici, &QPushButton::clicked, this, &DatiMotore::PaginaGrafici_Click);
    // Called after every widget exists, so the guarded Form_Resize places all of them.
    resize(800, 600);
}

// The two clips are created with plain new and no parent, so they are freed here; the widgets go
// with their Qt parent.
DatiMotore::~DatiMotore()
{
    delete ScrollGrafico;
    delete Cancella;
}

void DatiMotore::creoPaginaMotore()
{
    SfondoMotore = new PictureBox(this);
    SfondoMotore->setObjectName(QStringLiteral("SfondoMotore"));
    SfondoMotore->Imposto(0, 0, LarghezzaSfondo, AltezzaSfondo);
    for (int i = 0; i < 13; ++i) {
        const PostoBox& p = PostiMotore[i];
        auto* box = new QGroupBox(SfondoMotore);
        box->setGeometry(Twip(p.left), Twip(p.top), Twip(LarghezzaBox), Twip(AltezzaBox));
        box->setFont(FontSansSerif(8, true));
        // The caption stands on a white strip: the engine picture would run through its letters.
        box->setStyleSheet(QStringLiteral("QGroupBox{background:white;border:1px solid #5a6b7c;margin-top:8px;"
                                          "font-weight:bold}QGroupBox::title{subcontrol-origin:margin;left:4px;"
                                          "padding:0 2px;background:white}")
                           + ValoriLeggibili);
        auto* valore = new QLabel(box);
        valore->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valore->setFont(FontSansSerif(11, true));
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(6, 10, 6, 2);
        l->addWidget(valore);
        BoxDati[p.k] = box;
        DatiMot[p.k] = valore;
        // Leader line from the box's inner edge to its part of the engine.
        const int bordo = p.left < 6000 ? p.left + LarghezzaBox : p.left;
        Linea[i] = SfondoMotore->CreoLinea();
        Linea[i]->BorderColor = QColor(0x5a, 0x6b, 0x7c);
        // Start y is the box middle plus 60; the end goes to versoX but only a quarter of the way
        // down to versoY. Example, first entry: y = 600+390+60 = 1050, end (3600,
        // 1050+(2400-1050)/4) = (3600, 1387).
        const int y = p.top + AltezzaBox / 2 + 60;
        Linea[i]->Imposto(bordo, y, p.versoX, y + (p.versoY - y) / 4);
    }
    // Round 22-pixel lamp coloured by VisDati_Timer from channel 15; Legenda beside it shows that
    // channel's name.
    LedBG = new QFrame(SfondoMotore);
    LedBG->setObjectName(QStringLiteral("LedBG"));
    LedBG->setGeometry(Twip(4800), Twip(6300), 22, 22);
    LedBG->setStyleSheet(QStringLiteral("background:white;border:1px solid black;border-radius:11px"));
    Legenda = new QLabel(SfondoMotore);
    Legenda->setGeometry(Twip(4800) + 28, Twip(6300), Twip(3000), 22);
    Legenda->setFont(FontSansSerif(8.25, true));
    Legenda->setStyleSheet(ValoriLeggibili);
}

// The graph page starts hidden; its list occupies BoxDati[5], the slot with no engine-page box.
void DatiMotore::creoPaginaGrafici()
{
    SfondoGrafici = new PictureBox(this);
    SfondoGrafici->setObjectName(QStringLiteral("SfondoGrafici"));
    SfondoGrafici->Imposto(0, 0, LarghezzaSfondo, AltezzaSfondo);
    SfondoGrafici->setBackColor(QColor(0xe4, 0xea, 0xf0));
    SfondoGrafici->setVisible(false);
    auto* lista = new QGroupBox(SfondoGrafici);
    BoxDati[5] = lista;
    lista->setGeometry(Twip(60), Twip(120), Twip(1995), Twip(6975));
    lista->setStyleSheet(QStringLiteral("QGroupBox{background:white;border:1px solid #5a6b7c}") + ValoriLeggibili);
    auto* l = new QVBoxLayout(lista);
    l->setContentsMargins(3, 2, 3, 2);
    l->setSpacing(0);
    // One caption and one value per channel 0..15; each value label passes its double-clicks
    // through eventFilter to DatiMot1_DblClick.
    for (int k = 0; k < 16; ++k) {
        LabMot1[k] = new QLabel(lista);
        LabMot1[k]->setFont(FontSansSerif(6.5, false));
        LabMot1[k]->setWordWrap(true);  // the longest captions take two lines
        DatiMot1[k] = new QLabel(lista);
        DatiMot1[k]->setFont(FontSansSerif(8.25, true));
        DatiMot1[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        DatiMot1[k]->installEventFilter(this);
        l->addWidget(LabMot1[k]);
        l->addWidget(DatiMot1[k]);
    }
    l->addStretch();
    for (int s = 0; s < 4; ++s)
        creoPannello(s);
    // ScrollGrafico serves the pane shift of AggiornoGrafici; Cancella gets the blank trace image
    // in Form_Load.
    ScrollGrafico = new PictureClip;
    Cancella = new PictureClip;
}

// Builds pane s at the PannelloDisegno layout, hidden and disabled until DatiMot1_DblClick assigns
// it a channel and moves its parts to CalcoloLayout's places.
void DatiMotore::creoPannello(int s)
{
    const LayoutPannello d = PannelloDisegno();
    auto* p = new PictureBox(SfondoGrafici);
    Pann_Grafico[s] = p;
    p->setBackColor(Bianco);
    p->Imposto(2100, 120, 9855, 6975);
    p->setVisible(false);
    p->setEnabled(false);
    NomeC[s] = new QLabel(p);
    NomeC[s]->setStyleSheet(QStringLiteral("background:white;color:red"));
    NomeC[s]->setFont(FontSansSerif(8.25, true));
    NomeC[s]->setGeometry(Twip(d.nomeC.Left), Twip(d.nomeC.Top), Twip(d.nomeC.Width), Twip(d.nomeC.Height));
    BoxScalaY[s] = new PictureBox(p);
    BoxScalaY[s]->setBackColor(Bianco);
    BoxScalaY[s]->setFont(FontSerif(6));
    BoxScalaY[s]->Imposto(d.boxScalaY.Left, d.boxScalaY.Top, d.boxScalaY.Width, d.boxScalaY.Height);
    ScalaY[s] = BoxScalaY[s]->CreoLinea();
    ScalaY[s]->BorderColor = Rosso;
    ScalaY[s]->Imposto(675, 285, 675, d.scalaYY2);
    GraficoC[s] = new PictureBox(p);
    GraficoC[s]->setObjectName(QStringLiteral("GraficoC%1").arg(s));
    GraficoC[s]->setBackColor(Nero);
    GraficoC[s]->setForeColor(Rosso);
    GraficoC[s]->Imposto(d.grafico.Left, d.grafico.Top, d.grafico.Width, d.grafico.Height);
    BoxScalaX[s] = new PictureBox(p);
    BoxScalaX[s]->setBackColor(Bianco);
    BoxScalaX[s]->setFont(FontSerif(6));
    BoxScalaX[s]->Imposto(d.boxScalaX.Left, d.boxScalaX.Top, d.boxScalaX.Width, d.boxScalaX.Height);
    ScalaX[s] = BoxScalaX[s]->CreoLinea();
    ScalaX[s]->BorderColor = Blu;
    ScalaX[s]->Imposto(495, 30, d.scalaXX2, 30);
    // Element 0 of each grid array is a hidden white template; further lines are loaded by index
    // in DatiMot1_DblClick and unloaded with ScaricoOltreZero.
    GrigliaV[s] = GraficoC[s]->CreoMatriceLinee();
    GrigliaH[s] = GraficoC[s]->CreoMatriceLinee();
    for (MatriceLinee* g : {GrigliaV[s], GrigliaH[s]}) {
        (*g)[0]->BorderColor = Bianco;
        (*g)[0]->Visible = false;
    }
}

// Loads the screen (running Form_Load); when its port did not open it unloads again, shows message
// 366 if the port was already open or 367 otherwise, and reports FallitaDetta so the caller knows
// the user has been told.
ZEQ_Inst::Apertura DatiMotore::Apri()
{
    DatiMotore* d = Carica();
    if (const int err = d->m_erroreApertura) {
        d->Scarica();
        Avviso(err == SerialControl::ErrPortaGiaAperta ? 366 : 367);
        return ZEQ_Inst::Apertura::FallitaDetta;
    }
    d->Mostra(false);
    return ZEQ_Inst::Apertura::Aperta;
}

// Puts the link in its free phase with polling on and no new row, and clears every GSM flag.
void DatiMotore::InizializzoVariabili()
{
    Link.DatiRicevuti = false;
    Link.InterrogoDati = true;
    Link.FaseCom = FASE_LIBERA;
    GSM.PrimoInvioGSM = false;
    GSM.GSMattivo = false;
    GSM.InvioGSM = false;
}

void DatiMotore::Form_Load()
{
    // Reception is connected before the port opens and the start commands go out, so the first
    // frames are not lost.
    CollegoRicezione();
    SfondoMotore->setPicture(PixmapRisorsa(3007, SfondoMotore->size()).toImage());
    AzzeroDatiCentralina();
    Link.InterrogoDati = true;
    Link.TarMPattivo = false;
    InizializzoVariabili();
    NumGrafici = 0;
    IniVarGrafici();
    AzzeroGrafici();
    // Same tooltip on every value of the list.
    for (QLabel* d : DatiMot1)
        d->setToolTip(Msg(318));
    // The 13 engine-box channels name both their box and their list row; channels 5 and 13 have
    // only a list row, and 15 names both the lamp legend and its row.
    for (int k : {7, 10, 12, 11, 0, 1, 14, 9, 4, 8, 3, 6, 2}) {
        BoxDati[k]->setTitle(Graf.Canali[k].Nome);
        LabMot1[k]->setText(Graf.Canali[k].Nome);
    }
    LabMot1[5]->setText(Graf.Canali[5].Nome);
    LabMot1[13]->setText(Graf.Canali[13].Nome);
    Legenda->setText(Graf.Canali[15].Nome);
    LabMot1[15]->setText(Graf.Canali[15].Nome);
    ImmaginiTasto(PaginaMotore, IdRisorsa(134));
    ImmaginiTasto(PaginaGrafici, IdRisorsa(135));
    ImmaginiTasto(TastoGSM, IdRisorsa(136));
    ImmaginiTasto(ChiudoGSM, IdRisorsa(140));
    ImmaginiTasto(T_MapTPS, IdRisorsa(151), 0, IdRisorsa(152));
    ImmaginiTasto(Esci, IdRisorsa(132));
    TastoGSM->setVisible(true);
    // The blank background of a trace picture, measured in pixels.
    GraficoC[0]->Cls();
    // The clip covers the whole blank image at its own size (stretch equal to size), so
    // impostoScala can paint a pane empty with it.
    Cancella->Picture = GraficoC[0]->Image();
    Cancella->ClipX = Cancella->ClipY = 0;
    Cancella->ClipWidth = Cancella->StretchX = Cancella->Width();
    Cancella->ClipHeight = Cancella->StretchY = Cancella->Height();
    // Without an assistance number there is no station to call.
    GSM.Telefono = LeggoProfilo(QStringLiteral("ASSISTENZA"), QStringLiteral("Telefono"), QString(),
                                FileConfigurazione())
                       .trimmed();
    TastoGSM->setEnabled(!GSM.Telefono.isEmpty());
    // The port number was set by the main menu; Apri() tells the menu when it did not open.
    m_erroreApertura = Comunic().PortOpen() ? 0 : Comunic().setPortOpen(true);
    // Both commands go out even when the port was already open; the watchdog is armed at 2000 ms
    // so a silent ECU raises Dati_Out_Timer.
    Comando(Protocollo::ComandoAvvioDati);
    Comando(Protocollo::ComandoDatiNormali);
    Dati_Out->setInterval(2000);
    Dati_Out->setEnabled(true);
    VisDati->setEnabled(true);
    // Lays out the screen now that the buttons have their pictures.
    Form_Resize();
}

void DatiMotore::VisDati_Timer()
{
    const RigaDati& r = Diagnosi.DatiVideo[0];
    // Writes each channel with an engine box into both pages from the newest row, in
    // CanaliMostrati order.
    for (int k : CanaliMostrati) {
        const QString t = QString::fromLatin1(r.Valore[k]);
        DatiMot[k]->setText(t);
        DatiMot1[k]->setText(t);
    }
    // Only the first character of channel 15 counts: 'B' gives a red lamp and message 380, 'G'
    // green and 381, anything else or an empty value a white lamp and dashes.
    const char carburante = r.Valore[15].isEmpty() ? ' ' : r.Valore[15][0];
    QColor lampada = Bianco;
    QString testo = QStringLiteral("-------");
    if (carburante == 'B') {
        lampada = Rosso;
        testo = Msg(380);
    } else if (carburante == 'G') {
        lampada = Verde;
        testo = Msg(381);
    }
    LedBG->setStyleSheet(QStringLiteral("background:%1;border:1px solid black;border-radius:11px").arg(lampada.name()));
    // Keeps the lamp colour as a QColor property, since the style sheet holds it only as text.
    LedBG->setProperty("colore", lampada);
    DatiMot1[15]->setText(testo);
    // Runs on every tick, but draws only when a new row has arrived (Link.DatiRicevuti).
    AggiornoGrafici();
}

// Sets pane s to its channel's value range vertically and the time window horizontally, painting
// it blank with Cancella.
void DatiMotore::impostoScala(int s)
{
    const CanaleGrafico& c = Graf.Canali[Graf.Tracce[s].Canale];
    const CanaleGrafico& t = Graf.Canali[StatoGraficiRec::CanaleTempo];
    ImpostoScala(GraficoC[s], c.ScalaMin, c.ScalaMax, t.ScalaMin, t.ScalaMax, *Cancella);
}

// Labels the X axis in sample numbers: the window range shifted by OrigineTempo. Example: window
// 0..100 with origin 300 is labelled 300..400.
void DatiMotore::disegnoAsseX(int s)
{
    const CanaleGrafico& t = Graf.Canali[StatoGraficiRec::CanaleTempo];
    DisegnoAsseX(BoxScalaX[s], ScalaX[s], t.ScalaMin + Graf.OrigineTempo, t.ScalaMax + Graf.OrigineTempo,
                 ScalaX[s]->BorderColor, t.Divisioni, t.Suddivisioni, t.Formato);
}

// The caller picks the colour: the axis line's own at layout time, the trace ink after a rescale;
// both are Rosso as built.
void DatiMotore::disegnoAsseY(int s, const QColor& colore)
{
    const CanaleGrafico& c = Graf.Canali[Graf.Tracce[s].Canale];
    DisegnoAsseY(BoxScalaY[s], ScalaY[s], c.ScalaMin, c.ScalaMax, colore, c.Divisioni, c.Suddivisioni, c.Formato);
}

// Toggles channel Index in the graph. Removal frees every slot holding it; adding takes the first
// slot with Canale -1 and does nothing when all four are taken. Index 15 is refused since the fuel
// has no graph.
void DatiMotore::DatiMot1_DblClick(int Index)
{
    if (Index < 0 || Index > StatoGraficiRec::CanaleDerivato)
        return; // the fuel has no graph
    CanaleGrafico& canale = Graf.Canali[Index];
    if (canale.InGrafico) {
        for (Traccia& t : Graf.Tracce)
            if (t.Canale == Index)
                t.Canale = -1;
        canale.InGrafico = false;
    } else {
        Traccia* libera = nullptr;
        for (Traccia& t : Graf.Tracce) {
            if (t.Canale == -1) {
                libera = &t;
                break;
            }
        }
        if (!libera)
            return;
        libera->Canale = Index;
        canale.InGrafico = true;
    }
    // Counts the used slots, then lays out: a slot CalcoloLayout leaves empty is hidden and its
    // extra grid lines unloaded.
    NumGrafici = 0;
    for (const Traccia& t : Graf.Tracce)
        NumGrafici += t.Canale >= 0;
    const auto layout = CalcoloLayout(Graf.Tracce, Graf.PosizioniGrafici);
    const CanaleGrafico& tempo = Graf.Canali[StatoGraficiRec::CanaleTempo];
    for (int s = 0; s < 4; ++s) {
        if (!layout[s]) {
            Pann_Grafico[s]->setEnabled(false);
            Pann_Grafico[s]->setVisible(false);
            GrigliaV[s]->ScaricoOltreZero();
            GrigliaH[s]->ScaricoOltreZero();
            continue;
        }
        const LayoutPannello& l = *layout[s];
        const CanaleGrafico& c = Graf.Canali[Graf.Tracce[s].Canale];
        Pann_Grafico[s]->Imposto(l.pannello.Left, l.pannello.Top, l.pannello.Width, l.pannello.Height);
        BoxScalaX[s]->Imposto(l.boxScalaX.Left, l.boxScalaX.Top, l.boxScalaX.Width, l.boxScalaX.Height);
        BoxScalaY[s]->Imposto(l.boxScalaY.Left, l.boxScalaY.Top, l.boxScalaY.Width, l.boxScalaY.Height);
        GraficoC[s]->Imposto(l.grafico.Left, l.grafico.Top, l.grafico.Width, l.grafico.Height);
        ScalaX[s]->Imposto(ScalaX[s]->X1(), ScalaX[s]->Y1(), l.scalaXX2, ScalaX[s]->Y2());
        ScalaY[s]->Imposto(ScalaY[s]->X1(), ScalaY[s]->Y1(), ScalaY[s]->X2(), l.scalaYY2);
        NomeC[s]->resize(Twip(l.nomeC.Width), NomeC[s]->height());
        NomeC[s]->setText(c.Nome);
        impostoScala(s);
        // Only a slot just filled (empty before this toggle) loads its grid: the template plus
        // Divisioni-2 lines. Example: 10 time divisions give elements 0..8, nine vertical lines.
        if (Graf.Tracce[s].CanalePrecedente == -1) {
            (*GrigliaV[s])[0]->setVisible(true);
            (*GrigliaH[s])[0]->setVisible(true);
            for (int i = 1; i <= tempo.Divisioni - 2; ++i)
                GrigliaV[s]->Load(i)->setVisible(true);
            for (int i = 1; i <= c.Divisioni - 2; ++i)
                GrigliaH[s]->Load(i)->setVisible(true);
        }
        LineeVerticali(GraficoC[s], tempo.Divisioni, tempo.ScalaMin, tempo.ScalaMax, GrigliaV[s], Bianco);
        LineeOrizzontali(GraficoC[s], c.Divisioni, GrigliaH[s], Bianco);
        disegnoAsseX(s);
        disegnoAsseY(s, ScalaY[s]->BorderColor);
        Pann_Grafico[s]->setEnabled(true);
        Pann_Grafico[s]->setVisible(true);
    }
    // Pending rows reach the recording file first, so RidisegnoDaFile redraws every pane, new ones
    // included, from complete data.
    SalvoDatiGraf();
    RidisegnoDaFile();
    // The file held every sample up to the newest: the next segment starts there, never at
    // a sample drawn before the panes were last removed.
    Diagnosi.DatiVideo[1] = Diagnosi.DatiVideo[0];
    // Records the current assignment, so the next toggle can tell which slots were just filled.
    for (Traccia& t : Graf.Tracce)
        t.CanalePrecedente = t.Canale;
}

// Draws the newest row into every used pane. Without a new row it does nothing; with no panes it
// only consumes the row. It moves the window on when the sample reaches the right edge, redraws
// panes whose scale changed, then adds one segment per pane.
void DatiMotore::AggiornoGrafici()
{
    if (!Link.DatiRicevuti)
        return;
    if (NumGrafici < 1) {
        Link.DatiRicevuti = false;
        return;
    }
    RigaDati& r0 = Diagnosi.DatiVideo[0];
    RigaDati& r1 = Diagnosi.DatiVideo[1];
    const CanaleGrafico& tempo = Graf.Canali[StatoGraficiRec::CanaleTempo];
    // A channel changed when its scale differs from the one last drawn; disegnati marks every
    // channel drawn, so each change is redrawn once.
    auto cambiato = [](const CanaleGrafico& c) {
        return c.ScalaMin != c.ScalaMinDisegnata || c.ScalaMax != c.ScalaMaxDisegnata;
    };
    auto disegnati = [] {
        for (CanaleGrafico& c : Graf.Canali) {
            c.ScalaMinDisegnata = c.ScalaMin;
            c.ScalaMaxDisegnata = c.ScalaMax;
        }
    };
    // 1. The newest sample has reached the right edge: the window moves on.
    if (r0.Numero >= tempo.ScalaMax + Graf.OrigineTempo) {
        SalvoDatiGraf();
        const qint32 vecchia = Graf.OrigineTempo;
        CalcoloPasso(r0.Numero, tempo.ScalaMin, tempo.ScalaMax, tempo.Divisioni, Graf.OrigineTempo);
        ElaboroCampioni();
        for (int s = 0; s < 4; ++s) {
            const int c = Graf.Tracce[s].Canale;
            if (c < 0)
                continue;
            // A move of the whole window (the timer was held up) cannot shift the picture:
            // the pane is cleared and the redraw below fills it.
            if (!ScorroGrafico(GraficoC[s], *ScrollGrafico, tempo.ScalaMin, tempo.ScalaMax, tempo.Divisioni,
                               Graf.OrigineTempo, vecchia))
                impostoScala(s);
            disegnoAsseX(s);
            if (cambiato(Graf.Canali[c])) {
                impostoScala(s);
                disegnoAsseY(s, GraficoC[s]->ForeColor());
            }
        }
        RidisegnoDaFile();
        disegnati();
    }
    // 2. An axis has changed: its pane is cleared and redrawn from the file.
    bool rifatto = false;
    for (int s = 0; s < 4; ++s) {
        const int c = Graf.Tracce[s].Canale;
        if (c >= 0 && cambiato(Graf.Canali[c])) {
            impostoScala(s);
            disegnoAsseY(s, GraficoC[s]->ForeColor());
            rifatto = true;
        }
    }
    if (rifatto) {
        SalvoDatiGraf();
        RidisegnoDaFile();
    }
    disegnati();
    // 4. One new segment per pane, from the sample last drawn to the newest.
    for (int s = 0; s < 4; ++s) {
        const int c = Graf.Tracce[s].Canale;
        if (c < 0)
            continue;
        // x is relative to the window origin; a pane whose newest value is not numeric gets
        // nothing this time.
        const double x = r0.Numero - Graf.OrigineTempo;
        if (!Numerico(r0.Valore[c]))
            continue;
        // With a numeric previous sample the segment joins it to the newest; otherwise (none yet,
        // Numero -1, or not numeric) the newest is a point. Example: origin 0, previous 41 at
        // "12", newest 42 at "15": line (41,12)-(42,15).
        if (r1.Numero != -1 && Numerico(r1.Valore[c]))
            GraficoC[s]->Line(r1.Numero - Graf.OrigineTempo, Val(r1.Valore[c]), x, Val(r0.Valore[c]));
        else
            GraficoC[s]->PSet(x, Val(r0.Valore[c]));
    }
    // The whole row becomes the previous one, non-numeric values included, so a gap breaks the
    // trace.
    r1 = r0;
    Link.DatiRicevuti = false;
}

// Paints every used pane blank and redraws both its axes, leaving the traces empty.
void DatiMotore::PannelliVuoti()
{
    for (int s = 0; s < 4; ++s) {
        if (Graf.Tracce[s].Canale < 0)
            continue;
        impostoScala(s);
        disegnoAsseX(s);
        disegnoAsseY(s, ScalaY[s]->BorderColor);
    }
}

// Draws one stored segment into pane s.slot: a point at its end when it is flagged as a point,
// else a line.
void DatiMotore::DisegnoSegmento(const Segmento& s)
{
    PictureBox* p = GraficoC[s.slot];
    if (s.punto)
        p->PSet(s.x2, s.y2);
    else
        p->Line(s.x1, s.y1, s.x2, s.y2);
}

// Shows message 362 in the red status line, or clears it, and grows the window to fit.
void DatiMotore::MostroRegistrazioneFerma(bool ferma)
{
    if (ferma)
        Registrazione->setText(Msg(362));
    else
        Registrazione->clear();
    StatusLinesFit();
}

// Shows the graph page and disables its own button; the engine-page button becomes the way back.
void DatiMotore::PaginaGrafici_Click()
{
    PaginaGrafici->setEnabled(false);
    PaginaMotore->setEnabled(true);
    SfondoGrafici->setVisible(true);
    SfondoMotore->setVisible(false);
}

void DatiMotore::PaginaMotore_Click()
{
    PaginaMotore->setEnabled(false);
    PaginaGrafici->setEnabled(true);
    SfondoMotore->setVisible(true);
    SfondoGrafici->setVisible(false);
}

// Fires when no data came within the interval: beeps, stops, clears the graphs and asks the user
// through SegnaloNonComunica.
void DatiMotore::Dati_Out_Timer()
{
    // A second box over the one already open would stack watchdog boxes: the watchdog
    // stops and the next live frame re-arms it.
    if (m_boxWatchdog) {
        Dati_Out->setEnabled(false);
        return;
    }
    Beep();
    Dati_Out->setEnabled(false);
    Link.DatiRicevuti = false;
    AzzeroGrafici();
    {
        // m_boxWatchdog is set only while the box is up; the rollback restores the previous value,
        // so a nested box leaves it as found.
        const QScopedValueRollback guardia(m_boxWatchdog, true);
        SegnaloNonComunica();
    }
    // The box runs its own event loop, so the screen may be gone when it returns.
    if (Scaricato() || DatiMotore::Istanza() != this)
        return; // the screen was closed while the box was up
    // Answer 0 exits; 1 and 2 resend the start command with a 5000 ms interval, and only 1 re-arms
    // the watchdog; any other answer does nothing.
    switch (Shell.RispostaSegnalEr) {
    case 0: Esci_Click(); break;
    case 1:
    case 2:
        Dati_Out->setInterval(5000);
        Comando(Protocollo::ComandoAvvioDati);
        if (Shell.RispostaSegnalEr == 1)
            Dati_Out->setEnabled(true);
        Link.InterrogoDati = true;
        break;
    default: break;
    }
}

// Answer timeout: stops itself and gives the pointer and the screen back. Only in the
// version-request phase does it end the exchange: polling stops, the user is told (messages
// 208/140) unless a watchdog box is up, and ComandoFineScambio is sent. The phase is always left
// free.
void DatiMotore::TimeOutTx_Timer()
{
    TimeOutTx->setEnabled(false);
    ImpostoPuntatore(Shell.PuntatoreMouse);
    setEnabled(true);
    if (Link.FaseCom == FASE_RICHIESTA_VERSIONE) {
        // No request pending while the box is open.
        Link.FaseCom = FASE_LIBERA;
        Link.InterrogoDati = false;
        GSM.PrimoInvioGSM = false;
        // One watchdog box at a time: under the no-data box, which already says that the
        // ECU is silent and whose answer decides what follows, the request only ends.
        const bool sottoBox = m_boxWatchdog;
        if (!sottoBox) {
            Beep();
            Shell.Messaggio1 = Msg(208);
            Shell.Messaggio2 = Msg(140);
            const QScopedValueRollback guardia(m_boxWatchdog, true);
            MostroMessaggio(Shell.Messaggio1, Shell.Messaggio2, 0);
        }
        Comando(Protocollo::ComandoFineScambio);
        // The watchdog is re-armed only when this call showed the box and the screen survived it.
        if (!sottoBox && DatiMotore::Istanza() == this && !Scaricato()) {
            Dati_Out->setEnabled(true);
            update();
        }
    }
    Link.FaseCom = FASE_LIBERA;
}

void DatiMotore::TimeOutModem_Timer() { ScadenzaModem(); }

// The static helpers act on the open screen's timers; with no screen open (Istanza null) they do
// nothing, so callers need not check.
void DatiMotore::ImpostoRisposta(int ms)
{
    if (DatiMotore* d = Istanza())
        d->TimeOutTx->setInterval(ms);
}

void DatiMotore::AvvioRisposta()
{
    if (DatiMotore* d = Istanza())
        d->TimeOutTx->setEnabled(true);
}

void DatiMotore::FermoRisposta()
{
    if (DatiMotore* d = Istanza())
        d->TimeOutTx->setEnabled(false);
}

void DatiMotore::AvvioCollegamento()
{
    if (DatiMotore* d = Istanza())
        d->Dati_Out->setEnabled(true);
}

void DatiMotore::FermoCollegamento()
{
    if (DatiMotore* d = Istanza())
        d->Dati_Out->setEnabled(false);
}

void DatiMotore::ImpostoModem(int ms)
{
    if (DatiMotore* d = Istanza())
        d->TimeOutModem->setInterval(ms);
}

void DatiMotore::AvvioModem()
{
    if (DatiMotore* d = Istanza())
        d->TimeOutModem->setEnabled(true);
}

// Sets the modem timeout and starts it in one call.
void DatiMotore::ArmoModem(int ms)
{
    if (DatiMotore* d = Istanza()) {
        d->TimeOutModem->setInterval(ms);
        d->TimeOutModem->setEnabled(true);
    }
}

void DatiMotore::FermoModem()
{
    if (DatiMotore* d = Istanza())
        d->TimeOutModem->setEnabled(false);
}

// Report the timers' state and intervals to the link and modem code.
bool DatiMotore::RispostaAvviata() const { return TimeOutTx->Enabled(); }
bool DatiMotore::CollegamentoAvviato() const { return Dati_Out->Enabled(); }
int DatiMotore::TempoCollegamento() const { return Dati_Out->Interval(); }
bool DatiMotore::ModemAvviato() const { return TimeOutModem->Enabled(); }
int DatiMotore::TempoModem() const { return TimeOutModem->Interval(); }

void DatiMotore::AbilitoSchermo(bool si)
{
    if (DatiMotore* d = Istanza())
        d->setEnabled(si);
}

void DatiMotore::TastoGSM_Click() { AproAggancio(); }
void DatiMotore::ChiudoGSM_Click() { RiattaccoGSM(); }

// During a call the hang-up button replaces TastoGSM and the map button is disabled; exit and both
// page buttons are enabled.
void DatiMotore::MostroChiamataGSM(bool attiva)
{
    if (attiva) {
        for (QPushButton* w : {Esci, PaginaGrafici, PaginaMotore})
            w->setEnabled(true);
    }
    Visibile(TastoGSM, !attiva);
    T_MapTPS->setEnabled(!attiva);
    Visibile(ChiudoGSM, attiva);
}

// While a remote exchange runs, Informo is shown and the GSM, page buttons and both pages are
// disabled; ValoriLeggibili keeps their texts black. Esci and T_MapTPS are left alone.
void DatiMotore::MostroScambioRemoto(bool aperto)
{
    Informo->setVisible(aperto);
    for (QWidget* w : std::initializer_list<QWidget*>{TastoGSM, ChiudoGSM, PaginaGrafici, PaginaMotore, SfondoGrafici,
                                                       SfondoMotore})
        w->setEnabled(!aperto);
    StatusLinesFit();
}

// Also re-enables the map button that MostroChiamataGSM disabled.
void DatiMotore::MostroScambioScaduto()
{
    MostroScambioRemoto(false);
    T_MapTPS->setEnabled(true);
}

void DatiMotore::MostroInformo(const QString& testo)
{
    Informo->setText(testo);
    StatusLinesFit();
}

// Opens TarMP, disables this screen, marks TarMP active and sends its data command; FineTarMP
// undoes the screen side.
void DatiMotore::T_MapTPS_Click()
{
    TarMP* t = TarMP::Carica();
    t->Mostra(false);
    setEnabled(false);
    Link.TarMPattivo = true;
    Link.BufferTx = Protocollo::Riga(Protocollo::ComandoDatiTarMP);
    ScrivoCentralina(Link.BufferTx);
}

void DatiMotore::FineTarMP()
{
    setEnabled(true);
    T_MapTPS->setEnabled(true);
    T_MapTPS->setFocus();
}

// Unloads every other form except ZEQ_INST (two passes of ScaricaForm), then this screen.
void DatiMotore::Esci_Click()
{
    for (int passo = 0; passo < 2; ++passo)
        ScaricaForm([](FormBase*, const QString& nome) {
            return nome != QLatin1String("ZEQ_INST") && nome != QLatin1String("DATIMOTORE");
        });
    Scarica();
}

// Esc with no modifier exits; keyCode is zeroed so the key goes no further.
void DatiMotore::Form_KeyDown(int& keyCode, int shift)
{
    if (keyCode == Tasti::Esc && shift == 0) {
        keyCode = 0;
        Esci_Click();
    }
}

// Timers stop first so no tick runs during teardown; then the recording is flushed, the ECU is
// returned to normal data with a 1 s wait before the port closes, the GSM port closes and the main
// menu is told.
void DatiMotore::Form_Unload(bool&)
{
    Dati_Out->setEnabled(false);
    TimeOutTx->setEnabled(false);
    VisDati->setEnabled(false);
    // The rows still pending reach the recording file before the link closes.
    SalvoDatiGraf();
    Shell.Funzione = 0;
    if (Comunic().PortOpen()) {
        Comando(Protocollo::ComandoDatiNormali);
        Attendo(1.0);
        Comunic().setPortOpen(false);
    }
    ChiudoPortaGSM();
    if (ZEQ_Inst* m = ZEQ_Inst::Istanza())
        m->DopoSchermo();
}

// Title across the top, both pages centred below it; the button row sits Distanza below the engine
// page, right-aligned from Esci leftwards, with the GSM buttons sharing the left edge and the
// status lines in the space between.
void DatiMotore::Form_Resize()
{
    if (!Intitolo || !Esci)
        return;
    const int larghezza = width();
    Intitolo->setGeometry(0, 0, larghezza, Intitolo->sizeHint().height());
    const int sotto = Intitolo->geometry().bottom() + 1;
    for (PictureBox* p : {SfondoGrafici, SfondoMotore})
        p->move((larghezza - p->width()) / 2, sotto);
    const int d = Twip(Distanza);
    const int alto = SfondoMotore->geometry().bottom() + 1 + d;
    Esci->move(SfondoMotore->geometry().right() + 1 - Esci->width(), alto);
    T_MapTPS->move(Esci->x() - d - T_MapTPS->width(), alto);
    PaginaMotore->move(T_MapTPS->x() - d - PaginaMotore->width(), alto);
    PaginaGrafici->move(PaginaMotore->x() - d - PaginaGrafici->width(), alto);
    TastoGSM->move(SfondoMotore->x(), alto);
    ChiudoGSM->move(SfondoMotore->x(), alto);
    const int sinistra = TastoGSM->geometry().right() + 1 + d;
    const int larghezzaTesti = std::max(0, PaginaGrafici->x() - d - sinistra);
    // Each status line is as tall as its text (an exchange's failure names a file and the
    // system's reason, three lines or more), the recording's below the exchange's.
    const int meta = TastoGSM->height() / 2;
    // Each line is at least half a button tall; Registrazione sits below Informo when that is
    // visible, else at half height.
    const int altoInformo = std::max(meta, Informo->heightForWidth(larghezzaTesti));
    Informo->setGeometry(sinistra, alto, larghezzaTesti, altoInformo);
    Registrazione->setGeometry(sinistra, alto + (Informo->isVisibleTo(this) ? altoInformo : meta), larghezzaTesti,
                               std::max(meta, Registrazione->heightForWidth(larghezzaTesti)));
}

// Grows the window so the lower visible status line ends Distanza above its bottom; it never
// shrinks it.
void DatiMotore::StatusLinesFit()
{
    Form_Resize();
    // The window grows to show both status lines whole.
    const int fondo = std::max(Informo->isVisibleTo(this) ? Informo->geometry().bottom() : 0,
                               Registrazione->isVisibleTo(this) ? Registrazione->geometry().bottom() : 0);
    if (fondo + 1 + Twip(Distanza) > height())
        resize(width(), fondo + 1 + Twip(Distanza));
}

// A double-click on any of the 16 list values toggles that channel's trace and is consumed.
bool DatiMotore::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (int k = 0; k < 16; ++k) {
            if (o == DatiMot1[k]) {
                DatiMot1_DblClick(k);
                return true;
            }
        }
    }
    return FormBase::eventFilter(o, e);
}
