#pragma once
// Helpers for the archive tests: filling customers through the database layer.
#include "archive/Archivio.h"
#include "platform/Files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mount.h>

// Adds one customer through the table-type recordset (plate normalised as the writer does).
inline void AggiungoCliente(Db::Recordset& rs, const QString& targa, const QString& nome,
                            const QDate& revisione = QDate(), int tipoDitta = 1,
                            const QString& provincia = QString())
{
    rs.AddNew();
    rs.Imposta("TARGA_AUTO", Archivi::ChiaveTarga(targa));
    rs.Imposta("DITTA_NOME", nome);
    rs.Imposta("TIPO_DITTA", tipoDitta);
    rs.Imposta("INDIRIZZO", "Via Roma 1");
    rs.Imposta("CAP", "00100");
    rs.Imposta("CITTA", "Roma");
    rs.Imposta("PROVINCIA", provincia);
    if (revisione.isValid())
        rs.Imposta("DATA_REVISIONE", revisione);
    rs.Imposta("DATA_INSTALLO", QDate(2001, 5, 4));
    rs.Update();
}

// Creates the archive in the current program folder and opens it (no screens, no boxes).
inline void CreoEApro()
{
    Archivi::CreoArchivio();
    Archivio.DbArchivio = Db::Database::Apri(Archivi::FileArchivio(), true, false);
    Archivio.RsClienti = Archivio.DbArchivio->ApriTabella("CLIENTI");
}

// A file system mounted over a folder for one step of a test: a tmpfs of a given size, or an
// ext2 image with 128-byte inodes, whose files keep their times in whole seconds. Mounting
// needs the administrator; where it cannot be done, mounted() is false and why() says so.
// Unmounted (lazily, so a file still open does not keep it) and its image removed when the
// object goes, also when the step fails.
class MountedFolder {
public:
    static std::unique_ptr<MountedFolder> Tmpfs(const QString& cartella, qint64 byte)
    {
        std::unique_ptr<MountedFolder> m(new MountedFolder(cartella));
        const QByteArray opzioni = "size=" + QByteArray::number(byte);
        if (::mount("tmpfs", QFile::encodeName(cartella).constData(), "tmpfs", 0, opzioni.constData()) == 0)
            m->m_montato = true;
        else
            m->m_perche = QString("tmpfs: ") + std::strerror(errno);
        return m;
    }
    static std::unique_ptr<MountedFolder> Ext2WholeSeconds(const QString& cartella, int megabyte)
    {
        std::unique_ptr<MountedFolder> m(new MountedFolder(cartella));
        m->m_immagine = cartella + ".ext2";
        QFile immagine(m->m_immagine);
        if (!immagine.open(QIODevice::WriteOnly) || !immagine.resize(qint64(megabyte) << 20)) {
            m->m_perche = "no image file: " + immagine.errorString();
            return m;
        }
        immagine.close();
        auto esegui = [&](const QString& programma, const QStringList& argomenti) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(programma, argomenti);
            if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                return true;
            m->m_perche = programma + ": " + (p.error() == QProcess::FailedToStart ? QString("not found")
                                                                                    : QString::fromLocal8Bit(p.readAll()).trimmed());
            return false;
        };
        if (esegui("mkfs.ext2", {"-q", "-F", "-I", "128", m->m_immagine}) &&
            esegui("mount", {"-o", "loop", m->m_immagine, cartella}))
            m->m_montato = true;
        return m;
    }
    ~MountedFolder()
    {
        if (m_montato)
            ::umount2(QFile::encodeName(m_cartella).constData(), MNT_DETACH);
        if (!m_immagine.isEmpty())
            QFile::remove(m_immagine);
    }
    bool mounted() const { return m_montato; }
    std::string why() const { return m_perche.toStdString(); }

private:
    explicit MountedFolder(const QString& cartella)
        : m_cartella(cartella)
    {
        QDir().mkpath(cartella);
    }
    QString m_cartella, m_immagine, m_perche;
    bool m_montato = false;
};
