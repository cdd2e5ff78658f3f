// The twelve preset commands: each group's Load Preset and Save Preset buttons (.wwan, .wifi)
// and File > Load and Save (.all), with their file dialogs and the redraw after a load.
#include <QAction>
#include <QPushButton>

#include <spdlog/spdlog.h>

#include <array>
#include <utility>

#include "logging/log_format.h"
#include "presets/preset_files.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

using namespace kvu::ui;

namespace {

using kvu::FileDialogRequest;

// OFN_READONLY: the only flag the open dialogs are given.
constexpr unsigned kOfnReadOnly = 0x1;

// These are the extension patterns. The .all pattern serves File > Load and Save, which cover
// every group in one file.
const QString kWwanExtension = QStringLiteral("*.wwan");
const QString kWifiExtension = QStringLiteral("*.wifi");
const QString kAllExtension = QStringLiteral("*.all");
// Each filter is a description|pattern| pair ending with a bar.
const QString kWwanFilter = QStringLiteral("WWAN Preset File(*.wwan)|*.wwan|");
const QString kWifiFilter = QStringLiteral("Wi-Fi Preset File(*.wifi)|*.wifi|");
const QString kAllFilter = QStringLiteral("All Preset File(*.all)|*.all|");

// Open requests carry the read-only flag and no check buttons. OnFileLoad adds its own check
// buttons afterwards.
FileDialogRequest openRequest(const QString& extension, const QString& filter) {
    return {FileDialogRequest::Kind::Open, extension, filter, kOfnReadOnly, {}};
}

// Save requests carry no flags and no check buttons.
FileDialogRequest saveRequest(const QString& extension, const QString& filter) {
    return {FileDialogRequest::Kind::Save, extension, filter, 0, {}};
}

// A load that found nothing to load says which file and what was missing; the screen, the
// marks and the records stay as they were.
void reportLoadFailure(kvu::DialogService& dialogs, QWidget* parent, const QString& file,
                       const kvu::presets::PresetRead& read) {
    dialogs.messageBox(parent, kvu::presets::presetReadProblem(file, read),
                       kvu::DialogService::Icon::Warning);
}

// A save that did not reach the disk is reported with the system's reason.
void reportSaveFailure(kvu::DialogService& dialogs, QWidget* parent, const char* method,
                       const QString& error) {
    // The failure is logged under the calling method's name as well as shown to the operator.
    spdlog::error("{} {}", method, error);
    dialogs.messageBox(parent, QStringLiteral("The preset file could not be saved.\n%1").arg(error),
                       kvu::DialogService::Icon::Error);
}

}  // namespace

// Binds five load and five save buttons, one pair per group, then the two File menu commands. A
// missing button or menu action is skipped without any message.
void CKVUUtilityDlg::ConnectPresetCommands() {
    using Handler = void (CKVUUtilityDlg::*)();
    const std::pair<int, Handler> buttons[] = {
        {m_nIdLoadPreset[0], &CKVUUtilityDlg::OnBnClickedLoadpreset1},
        {m_nIdLoadPreset[1], &CKVUUtilityDlg::OnBnClickedLoadpreset2},
        {m_nIdLoadPreset[2], &CKVUUtilityDlg::OnBnClickedLoadpreset3},
        {m_nIdLoadPreset[3], &CKVUUtilityDlg::OnBnClickedLoadpreset4},
        {m_nIdLoadPreset[4], &CKVUUtilityDlg::OnBnClickedLoadpreset5},
        {m_nIdSavePreset[0], &CKVUUtilityDlg::OnBnClickedSavepreset1},
        {m_nIdSavePreset[1], &CKVUUtilityDlg::OnBnClickedSavepreset2},
        {m_nIdSavePreset[2], &CKVUUtilityDlg::OnBnClickedSavepreset3},
        {m_nIdSavePreset[3], &CKVUUtilityDlg::OnBnClickedSavepreset4},
        {m_nIdSavePreset[4], &CKVUUtilityDlg::OnBnClickedSavepreset5},
    };
    for (const auto& [id, handler] : buttons) {
        if (auto* button = qobject_cast<QPushButton*>(control(id))) {
            connect(button, &QPushButton::clicked, this, handler);
        }
    }
    const std::pair<int, Handler> items[] = {
        {ID_FILE_LOAD, &CKVUUtilityDlg::OnFileLoad},
        {ID_FILE_SAVE, &CKVUUtilityDlg::OnFileSave},
    };
    for (const auto& [id, handler] : items) {
        if (QAction* action = menuAction(id)) {
            connect(action, &QAction::triggered, this, handler);
        }
    }
}

void CKVUUtilityDlg::LoadWwanPreset(int nNo) {
    spdlog::info("{} nNo:{}", "CKVUUtilityDlg::LoadWwanPreset", nNo + 1);
    // Only WWAN indices are accepted. The Wi-Fi group has its own handlers because it uses .wifi
    // files.
    if (nNo < 0 || nNo >= kvu::kWwanCount) {
        return;
    }
    const kvu::FileDialogResult chosen =
        m_dialogs.fileDialog(this, openRequest(kWwanExtension, kWwanFilter));
    if (!chosen.accepted) {
        spdlog::info("Load Preset {} Cancel.", nNo + 1);
        return;
    }
    const std::size_t i = static_cast<std::size_t>(nNo);
    // Reads straight into the group's record. false is passed for a .wwan file, while OnFileLoad
    // and OnFileSave pass true for the .all file.
    const kvu::presets::PresetRead read =
        kvu::presets::readWwanPreset(nNo, chosen.path, false, m_WwanProfile[i]);
    if (!read) {
        reportLoadFailure(m_dialogs, this, chosen.path, read);
        return;
    }
    // The mark is set before the redraw so that the DisplayModifiedState call at its end shows the
    // group as changed, since the loaded values are not yet on the device. m_bChangeByCode keeps
    // the redraw's textChanged signals out of OnEnChangeWwan.
    m_bChangeByCode = true;
    bChanged[i] = true;
    SetDataToGroup(nNo);
    m_bChangeByCode = false;
}

void CKVUUtilityDlg::SaveWwanPreset(int nNo) {
    constexpr const char* kName = "CKVUUtilityDlg::SaveWwanPreset";
    spdlog::info("{} {}", kName, nNo + 1);
    if (nNo < 0 || nNo >= kvu::kWwanCount) {
        return;
    }
    const kvu::FileDialogResult chosen =
        m_dialogs.fileDialog(this, saveRequest(kWwanExtension, kWwanFilter));
    if (!chosen.accepted) {
        spdlog::info("Save Preset {} Cancel.", nNo + 1);
        return;
    }
    // The group is read back only after the dialog is accepted, so cancelling leaves the record as
    // it was. The file gets the screen's values, and the mark is not touched.
    GetDataFromGroup(nNo);
    QString error;
    if (!kvu::presets::writeWwanPreset(nNo, chosen.path, false,
                                       m_WwanProfile[static_cast<std::size_t>(nNo)], error)) {
        reportSaveFailure(m_dialogs, this, kName, error);
    }
}

void CKVUUtilityDlg::OnBnClickedLoadpreset1() {
    LoadWwanPreset(0);
}

void CKVUUtilityDlg::OnBnClickedLoadpreset2() {
    LoadWwanPreset(1);
}

void CKVUUtilityDlg::OnBnClickedLoadpreset3() {
    LoadWwanPreset(2);
}

void CKVUUtilityDlg::OnBnClickedLoadpreset4() {
    LoadWwanPreset(3);
}

// Follows the same steps as LoadWwanPreset, for the Wi-Fi group and a .wifi file.
void CKVUUtilityDlg::OnBnClickedLoadpreset5() {
    spdlog::info("{}", "CKVUUtilityDlg::OnBnClickedLoadpreset5");
    const kvu::FileDialogResult chosen =
        m_dialogs.fileDialog(this, openRequest(kWifiExtension, kWifiFilter));
    if (!chosen.accepted) {
        spdlog::info("Load Preset Cancel.");
        return;
    }
    const kvu::presets::PresetRead read = kvu::presets::readWifiPreset(chosen.path, m_WifiProfile);
    if (!read) {
        reportLoadFailure(m_dialogs, this, chosen.path, read);
        return;
    }
    m_bChangeByCode = true;
    bChanged[kvu::kWifiGroup] = true;
    SetDataToGroup(kvu::kWifiGroup);
    m_bChangeByCode = false;
}

void CKVUUtilityDlg::OnBnClickedSavepreset1() {
    SaveWwanPreset(0);
}

void CKVUUtilityDlg::OnBnClickedSavepreset2() {
    SaveWwanPreset(1);
}

void CKVUUtilityDlg::OnBnClickedSavepreset3() {
    SaveWwanPreset(2);
}

void CKVUUtilityDlg::OnBnClickedSavepreset4() {
    SaveWwanPreset(3);
}

void CKVUUtilityDlg::OnBnClickedSavepreset5() {
    constexpr const char* kName = "CKVUUtilityDlg::OnBnClickedSavepreset5";
    spdlog::info("{}", kName);
    const kvu::FileDialogResult chosen =
        m_dialogs.fileDialog(this, saveRequest(kWifiExtension, kWifiFilter));
    if (!chosen.accepted) {
        spdlog::info("Save Preset Cancel.");
        return;
    }
    // As with the WWAN save, the record takes the screen's values only once a path was chosen.
    GetDataFromGroup(kvu::kWifiGroup);
    QString error;
    if (!kvu::presets::writeWifiPreset(chosen.path, m_WifiProfile, error)) {
        reportSaveFailure(m_dialogs, this, kName, error);
    }
}

void CKVUUtilityDlg::OnFileLoad() {
    spdlog::info("{}", "CKVUUtilityDlg::OnFileLoad");
    FileDialogRequest request = openRequest(kAllExtension, kAllFilter);
    // One check button per group lets the operator choose which sections of the file to load.
    for (int nNo = 0; nNo < kvu::kGroupCount; ++nNo) {
        request.checkButtons.push_back(
            {m_nIdCheck[static_cast<std::size_t>(nNo)], kvu::groupName(nNo), true});
    }
    const kvu::FileDialogResult chosen = m_dialogs.fileDialog(this, request);
    if (!chosen.accepted) {
        spdlog::info("Load All Preset Cancel.");
        return;
    }
    // ticked follows group order, so index kWifiGroup refers to the Wi-Fi group.
    std::array<bool, kvu::kGroupCount> ticked{};
    for (std::size_t i = 0; i < ticked.size(); ++i) {
        ticked[i] = kvu::isTicked(chosen, m_nIdCheck[i]);
    }

    // Every ticked section must be there before anything is shown: the first one missing stops
    // the command, says so, and leaves the screen, the marks and the records as they were.
    std::array<kvu::WwanProfile, kvu::kWwanCount> wwan = m_WwanProfile;
    // All groups are copied, not only the ticked ones, so the assignment below leaves unticked
    // records exactly as they were.
    kvu::WifiProfile wifi = m_WifiProfile;
    for (int nNo = 0; nNo < kvu::kWwanCount; ++nNo) {
        const std::size_t i = static_cast<std::size_t>(nNo);
        if (!ticked[i]) {
            continue;
        }
        const kvu::presets::PresetRead read =
            kvu::presets::readWwanPreset(nNo, chosen.path, true, wwan[i]);
        if (!read) {
            reportLoadFailure(m_dialogs, this, chosen.path, read);
            return;
        }
    }
    // Wi-Fi is read after the WWAN sections, so a missing Wi-Fi section also discards the WWAN
    // sections already read.
    if (ticked[kvu::kWifiGroup]) {
        const kvu::presets::PresetRead read = kvu::presets::readWifiPreset(chosen.path, wifi);
        if (!read) {
            reportLoadFailure(m_dialogs, this, chosen.path, read);
            return;
        }
    }
    m_WwanProfile = wwan;
    m_WifiProfile = wifi;

    // Only ticked groups are marked and redrawn. An unticked group keeps its mark and its screen,
    // including any edits not yet read back.
    m_bChangeByCode = true;
    for (int nNo = 0; nNo < kvu::kGroupCount; ++nNo) {
        const std::size_t i = static_cast<std::size_t>(nNo);
        if (ticked[i]) {
            bChanged[i] = true;
            SetDataToGroup(nNo);
        }
    }
    m_bChangeByCode = false;
}

void CKVUUtilityDlg::OnFileSave() {
    constexpr const char* kName = "CKVUUtilityDlg::OnFileSave";
    spdlog::info("{}", kName);
    const kvu::FileDialogResult chosen =
        m_dialogs.fileDialog(this, saveRequest(kAllExtension, kAllFilter));
    if (!chosen.accepted) {
        spdlog::info("Save All Preset Cancel.");
        return;
    }
    // The first write that fails is reported once; the sections after it are not tried.
    QString error;
    // Each group is read from the screen just before its section is written, and all sections go
    // to the one chosen path with true. If a write fails, the groups already read keep the screen
    // values in their records, while later groups keep their old records.
    for (int nNo = 0; nNo < kvu::kWwanCount; ++nNo) {
        GetDataFromGroup(nNo);
        if (!kvu::presets::writeWwanPreset(nNo, chosen.path, true,
                                           m_WwanProfile[static_cast<std::size_t>(nNo)], error)) {
            reportSaveFailure(m_dialogs, this, kName, error);
            return;
        }
    }
    GetDataFromGroup(kvu::kWifiGroup);
    if (!kvu::presets::writeWifiPreset(chosen.path, m_WifiProfile, error)) {
        reportSaveFailure(m_dialogs, this, kName, error);
    }
}
