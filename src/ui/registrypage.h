#pragma once

#include "ui/captions.h"

#include <QWidget>

class TfrmModuleDlg;
class TModuleRegistry;
class TTableGrid;

// The module registry page: every registered module in a grid, and the edits and file transfers the
// main window's actions ask for.
class TRegistryPage : public QWidget
{
    Q_OBJECT
public:
    TRegistryPage(TModuleRegistry& _registry, QWidget* _parent = nullptr);

    TTableGrid* Grid() const { return m_Grid; }
    TfrmModuleDlg* Dialog() const { return m_Dialog; }
    bool HasRows() const;

    // Each returns true when the registry changed.
    bool AppendModule(bool _powerUser);
    bool CloneModule(bool _powerUser);
    bool ModifyModule(bool _powerUser);
    bool DeleteModule();
    // The file dialogs open in and remember _folder (the work folder).
    bool ExportModules(QString& _folder);
    bool ImportModules(QString& _folder);

    void Localize();

Q_SIGNALS:
    void ModifyRequested();

private:
    bool RunDialog(int _state, bool _powerUser);

    TModuleRegistry& m_Registry;
    TTableGrid* m_Grid;
    TfrmModuleDlg* m_Dialog;
    TCaptions m_Captions;
};
