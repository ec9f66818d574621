#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AppLocalizations;
class HomeDrafts;
class HomeImports;
class QLabel;
class QProgressBar;
class QStackedWidget;

namespace toolkit {
class IconButton;
class ProgressRing;
}

// A draft's row in the home list. While no upload runs: an upload icon in the error colours and the texts that
// say the recording is not uploaded yet; a click retries the draft. While its upload runs: a spinning ring,
// the percentage sent and a bar of the part sent; clicks do nothing.
class DraftTile final : public QWidget
{
    Q_OBJECT
public:
    DraftTile(HomeDrafts& drafts, QString firstSegment, std::shared_ptr<const AppLocalizations> l10n,
              QWidget* parent = nullptr);

    const QString& firstSegment() const { return path_; }
    bool uploading() const;
    // The round badge at the row's start, and the ring shown in it while the upload runs.
    QWidget* badge() const;
    toolkit::ProgressRing* spinner() const { return spinner_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<HomeDrafts> drafts_;
    QString path_;
    std::shared_ptr<const AppLocalizations> l10n_;
    QStackedWidget* leading_;
    toolkit::ProgressRing* spinner_;
    QLabel* title_;
    QLabel* subtitle_;
    QProgressBar* bar_;
};

// The import button among home's actions: an audio-file icon with the tool tip "Import a recording" that opens
// the file dialog. While an import runs it is disabled and shows a small ring of the current file's progress
// (spinning while that is unknown) in place of the icon.
class ImportButton final : public QWidget
{
    Q_OBJECT
public:
    ImportButton(HomeImports& imports, std::shared_ptr<const AppLocalizations> l10n, QWidget* parent = nullptr);

    toolkit::IconButton* button() const { return button_; }
    toolkit::ProgressRing* ring() const { return ring_; }

private:
    void refresh();

    QPointer<HomeImports> imports_;
    QStackedWidget* stack_;
    toolkit::IconButton* button_;
    toolkit::ProgressRing* ring_;
};
