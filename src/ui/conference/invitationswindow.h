#pragma once

#include "conference/conferencewindow.h"

#include <QWidget>

class Invitations;
struct Invitation;
class QTreeWidgetItem;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The window of the invitations that wait for an answer. Made once; the close box only
// hides it, and the program unloads it at the end.
class InvitationsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit InvitationsWindow(Invitations &invitations, QWidget *parent = nullptr);

    // The row selected, -1 for none.
    int selectedRow() const;
    void selectRow(int row);
    // The end of the program: the next close really closes.
    void unload();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fill();
    void onInserted(int row);
    void onRemoved(int row);
    void onChanged(int row);
    QTreeWidgetItem *makeItem(const Invitation &inv) const;
    void showEntry(QTreeWidgetItem *item, const Invitation &inv) const;
    void rowChosen();
    // The columns as wide as their texts, the window as wide as the columns.
    void fitToContents();
    // A later, longer row widens its columns, until the user sizes one by hand.
    void widenColumns(int row);

    Invitations &m_inv;
    confview::Icons m_icons;
    bool m_unloading = false;
    bool m_fitted = false;
    bool m_fitting = false;
    bool m_sizedByUser = false;

    QTreeWidget *m_list = nullptr;
    QPushButton *m_agree = nullptr;
    QPushButton *m_refuse = nullptr;
    QPushButton *m_refuseAll = nullptr;
    QPushButton *m_clearClosed = nullptr;
    QCheckBox *m_autorefuse = nullptr;
    QLineEdit *m_autorefuseMinutes = nullptr;
};
