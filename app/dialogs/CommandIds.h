#pragma once

// Command numbers, shared by the frame and the dialogs (the help window names its topics
// by them). They route a command from a menu item, a toolbar button or a key to
// its handler, and they index the status-bar prompts.
enum ECommand : int {
    ID_DIFF = 32771,
    ID_MERGE = 32772,
    ID_NEXT_DIFF = 32775,
    ID_NEXT_CONFLICT = 32776,
    ID_INCLUDE_EXCLUDE = 32777,
    ID_EDIT_SELECTION = 32778,
    ID_SAVE_EDITS = 32780,
    ID_DISCARD_EDITS = 32781,
    ID_SETUP = 32789,
    ID_SHOW_EXCLUSIONS = 32792,
    ID_COLOR_BY_TYPE = 32793,
    // The listing's own commands beside the original ones.
    ID_PREV_DIFF = 32800,
    ID_PREV_CONFLICT = 32801,
    ID_LISTING_COPY = 32802,
    ID_LISTING_FIND = 32803,
    ID_FIND_NEXT = 32804,
    ID_FIND_PREVIOUS = 32805,
    ID_MARK_CHANGES = 32806,
    // The comparison of the listing again, on the files as they are now.
    ID_FILE_RELOAD = 32820,

    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57608,
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_FIND = 57636,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_USING = 57667,
    ID_CONTEXT_HELP = 57668,
    ID_HELP = 57669,
    ID_DEFAULT_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,

    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    // The number that Ctrl+D carries: it names the Diff file selection dialog, not a
    // command.
    IDD_DIFF_FILES = 103,
};

// Control ids of the file-information bar.
enum EInfoField : int {
    IDC_FIRST_FILE = 1010,
    IDC_SECOND_FILE = 1011,
    IDC_DIFFERENCES = 1012,
    IDC_CONFLICTS = 1013,
    IDC_PREDECESSOR = 1014,
};
