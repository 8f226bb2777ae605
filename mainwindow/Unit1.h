#pragma once

// The main window. Its controls keep the names the exercise's handouts use:
//
//   Edit1         integration step, units of 1e-8 s
//   Edit2         analysis time, ms
//   Edit3         E1, source voltage, V
//   Edit4         L6, inductance, H
//   Edit5         R3, resistance, kOhm
//   Edit6         C2, capacitance, uF
//   Edit7         R4, resistance, kOhm (in series with I8: enters no equation)
//   Edit8         L7, inductance, H
//   Edit9         R6, resistance, Ohm
//   Edit10        I8, source current, mA
//   Label5..12    the unit beside each element's box
//   TrackBar1     oscilloscope gain, 1..2000
//   TrackBar2     oscilloscope shift, 0..100 (50 is no shift)
//   RadioButton1  show the current through L6
//   RadioButton2  show the current through L7
//   RadioButton3  show the voltage across C2
//   BitBtn3       run, on the pulse generator's start key
//   Button1       show the oscilloscope
//   BitBtn1       about box
//   BitBtn2       exit
//   Image1        the schematic
//   Panel1        step, analysis time and the oscilloscope's sliders
//   Panel2        the sliders' panel inside Panel1

#include "model/CircuitParams.h"
#include "scope/ScopeInputs.h"
#include "widgets/FramePlacement.h"

#include <QWidget>

namespace zorvek {
class DocumentActions;
class Runs;
class Study;
class StudyWindow;
struct BoxValues;
} // namespace zorvek

class QFrame;
class QMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class TForm3;

class TForm1 : public QWidget, public zorvek::ParameterSource {
    Q_OBJECT

public:
    // decimalSeparator: the user's, read once at start-up; runs: the owner
    // of the runs, which the run key fills; study: the study's owner, which
    // the study window shows and the protocol reads.
    TForm1(const QString &decimalSeparator, zorvek::Runs &runs, zorvek::Study &study);

    QLineEdit *edit(zorvek::Box box) const;

    std::string boxText(zorvek::Box box) const override;
    std::string decimalSeparator() const override;

    // What the oscilloscope's redraws read: the sliders, the checked radio
    // button, the analysis-time box and the separator, as they are now.
    zorvek::ScopeInputs scopeInputs() const;

    // Redraws when the oscilloscope's options change, and shows the
    // analysis and study windows when its menu asks for them.
    void connectOscilloscope(TForm3 *scope);

    // The schematic's context menu, and the analysis and study windows it
    // opens, each made when first asked for.
    QMenu *schematicMenu() const { return m_schematicMenu; }
    zorvek::StudyWindow *studyWindow();

    // The menu's values files, variants and protocol.
    zorvek::DocumentActions *documents() const { return m_documents; }

    QLabel *Image1;
    QLabel *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11, *Label12;
    QPushButton *BitBtn2, *BitBtn3, *BitBtn1, *Button1;
    QFrame *Panel1;
    QLabel *Label1, *Label2, *Label3, *Label4;
    QLineEdit *Edit1, *Edit2;
    QFrame *Panel2;
    QLabel *Label13, *Label14;
    QSlider *TrackBar1, *TrackBar2;
    QLineEdit *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormPaint();
    void BitBtn3Click();
    void Edit1Change();
    void Edit2Change();
    // Edit3..Edit10 all do the same: the old trace no longer matches.
    void Edit3Change() { parameterBoxChange(); }
    void Edit4Change() { parameterBoxChange(); }
    void Edit5Change() { parameterBoxChange(); }
    void Edit6Change() { parameterBoxChange(); }
    void Edit7Change() { parameterBoxChange(); }
    void Edit8Change() { parameterBoxChange(); }
    void Edit9Change() { parameterBoxChange(); }
    void Edit10Change() { parameterBoxChange(); }
    void parameterBoxChange();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void TrackBar1Change();
    void TrackBar2Change();
    void Button1Click();
    void BitBtn1Click();

    void createControls();
    void createSchematic();
    void createButtons();
    void createPanel();
    void createElementControls();
    QLineEdit *createEdit(QWidget *parent, const char *name, zorvek::Box box, QRect geometry);
    void describeControls();
    void ringFocus();
    void faceRunKey();
    void connectHandlers();
    void stepTimeRule();
    void selectSignal(QRadioButton *selected);
    void markChecked(QRadioButton *selected);
    void redrawScope();
    void showAnalysis();
    void refreshAnalysis();
    void setBoxTexts(const zorvek::BoxValues &values);
    void showStudy();
    void refreshStudy();

    std::string m_decimalSeparator;
    zorvek::Runs &m_runs;
    zorvek::Study &m_study;
    zorvek::FramePlacement *m_placement;
    QMenu *m_schematicMenu = nullptr;
    zorvek::DocumentActions *m_documents = nullptr;
    zorvek::StudyWindow *m_studyWindow = nullptr;
};

extern TForm1 *Form1;
