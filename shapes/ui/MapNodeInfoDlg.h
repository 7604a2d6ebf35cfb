#pragma once

#include <QDialog>

#include <string>

class MapNode;
class QCheckBox;
class QLabel;
class QTextEdit;

// "Параметры узла": whether a situation point shows its number and its
// description, and the description itself. Modal; OK stores them in the
// node and passes them on to the node's other copies.
class MapNodeInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit MapNodeInfoDlg(QWidget* parent = nullptr);
    ~MapNodeInfoDlg() override;

    // The node to edit; its values are shown.
    void SetNode(MapNode* node);
    // Typing into the description means it is to be shown.
    void OnDescriptionFocus();
    void OnOkClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MapNode* node_ = nullptr;           // not owned
    QLabel* caption_ = nullptr;         // 10387
    QCheckBox* showNumber_ = nullptr;   // 10391
    QCheckBox* showInfo_ = nullptr;     // 10379
    QTextEdit* description_ = nullptr;  // 10390
};
