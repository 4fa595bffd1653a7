// Numeric ids of the program's resources: menus and templates, commands, string-table entries.
#pragma once

namespace res {

// --- Resources: menus, accelerators, icons, toolbar bitmaps, document strings --------------------
constexpr int IDR_MAINFRAME = 120;     // menu, accelerators, icon, frame title
constexpr int IDR_ALBUMTYPE = 129;     // album document: string, menu, icon
constexpr int IDR_GRAPHICTYPE = 130;   // graphic document
constexpr int IDR_PALETTETYPE = 131;   // palette document
constexpr int IDB_CAPTURE_TOOLBAR = 133;
constexpr int IDD_TOOLBARS = 136;
constexpr int IDR_GRAPHIC_POPUP = 137;  // graphic view's right-button menu
constexpr int IDR_ALBUM_POPUP = 138;    // album view's right-button menu
constexpr int IDR_PALETTE_POPUP = 139;  // palette view's right-button menu
constexpr int IDR_OWN_ACCELERATORS = 140;  // our window-wide keys beside table 120

// --- Control bars ---------------------------------------------------------------------------------
constexpr int IDW_STANDARD_TOOLBAR = 59392;
constexpr int IDW_CAPTURE_TOOLBAR = 32858;
constexpr int IDW_STATUS_BAR = 59393;

// --- Commands: File, Edit, Window, Help --------------------------------------------------------------
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PAGE_SETUP = 57605;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_SEND_MAIL = 57612;
constexpr int ID_FILE_MRU_FILE1 = 57616;
constexpr int ID_FILE_DELETE = 32840;
constexpr int ID_FILE_SAVE_ALL = 32842;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_SELECT_ALL = 32775;
constexpr int ID_WINDOW_NEW = 57648;
constexpr int ID_WINDOW_ARRANGE = 57649;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE = 57651;
constexpr int ID_WINDOW_CLOSE_ALL = 32841;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_HELP_TOPICS = 57666;
constexpr int ID_HELP_FINDER = 57667;
constexpr int ID_HELP_USING = 57668;
constexpr int ID_CONTEXT_HELP = 57669;
constexpr int ID_HELP = 57670;
constexpr int ID_DEFAULT_HELP = 57671;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;

// --- Commands: View, Capture, Options --------------------------------------------------------------
constexpr int ID_VIEW_PROPERTIES = 32798;
constexpr int ID_VIEW_CENTER_GRAPHIC = 32799;
constexpr int ID_VIEW_FULL_SCREEN = 32781;
constexpr int ID_ZOOM_10 = 32787;
constexpr int ID_ZOOM_25 = 32788;
constexpr int ID_ZOOM_50 = 32789;
constexpr int ID_ZOOM_100 = 32790;
constexpr int ID_ZOOM_150 = 32791;
constexpr int ID_ZOOM_200 = 32792;
constexpr int ID_ZOOM_500 = 32793;
constexpr int ID_ZOOM_1000 = 32794;
constexpr int ID_ZOOM_FIT = 32795;
constexpr int ID_CAPTURE_DESKTOP = 32780;
constexpr int ID_CAPTURE_WINDOW = 32776;
constexpr int ID_CAPTURE_CLIENT_AREA = 32777;
constexpr int ID_CAPTURE_RECTANGLE = 32778;
constexpr int ID_CAPTURE_FIXED_RECTANGLE = 32785;
constexpr int ID_CAPTURE_HIDE = 32784;
constexpr int ID_OPTIONS_TOOLBARS = 32833;
constexpr int ID_OPTIONS_STATUS_BAR = 32834;
constexpr int ID_OPTIONS_SETTINGS = 32836;

// --- Commands: Album ----------------------------------------------------------------------------------
constexpr int ID_ALBUM_ADD_SLIDES = 32772;
constexpr int ID_ALBUM_DELETE_SLIDES = 32773;
constexpr int ID_ALBUM_EDIT_SLIDE = 32857;
constexpr int ID_ALBUM_EDIT_GRAPHIC = 32856;
constexpr int ID_ALBUM_VIEW_GRAPHIC = 32852;
constexpr int ID_ALBUM_VIEW_FULL_SCREEN = 32855;
constexpr int ID_ALBUM_COMMON_PALETTE = 32838;
constexpr int ID_ALBUM_GENERATE_THUMBNAILS = 32774;
constexpr int ID_ALBUM_IMAGE_PROCESSING = 32846;
constexpr int ID_ALBUM_SLIDE_SHOW = 32805;
constexpr int ID_ALBUM_ABORT_PROCESSING = 32845;
constexpr int ID_ALBUM_PROCESS_ALL = 32849;
constexpr int ID_ALBUM_PROCESS_SELECTED = 32851;

// --- Commands: Image and Palette ---------------------------------------------------------------------
constexpr int ID_IMAGE_CROP = 32860;
constexpr int ID_IMAGE_AUTO_CROP = 32859;
constexpr int ID_IMAGE_RESIZE = 32817;
constexpr int ID_COLOR_MONO_PATTERN = 32818;
constexpr int ID_COLOR_MONO_HALFTONE = 32819;
constexpr int ID_COLOR_MONO_DIFFUSION = 32820;
constexpr int ID_COLOR_16_PATTERN = 32821;
constexpr int ID_COLOR_16_DIFFUSION = 32822;
constexpr int ID_COLOR_16_OCTREE_VGA = 32837;
constexpr int ID_COLOR_16_OCTREE = 32829;
constexpr int ID_COLOR_16_PROMOTION = 32862;
constexpr int ID_COLOR_256_GRAY_SCALE = 32826;
constexpr int ID_COLOR_256_POPULARITY = 32823;
constexpr int ID_COLOR_256_MEDIAN_CUT = 32824;
constexpr int ID_COLOR_256_OCTREE = 32825;
constexpr int ID_COLOR_256_PROMOTION = 32828;
constexpr int ID_COLOR_TRUE_PROMOTION = 32853;
constexpr int ID_FLIP_HORIZONTAL = 32814;
constexpr int ID_FLIP_VERTICAL = 32815;
constexpr int ID_ROTATE_90 = 32812;
constexpr int ID_ROTATE_180 = 32811;
constexpr int ID_ROTATE_270 = 32813;
constexpr int ID_PALETTE_CREATE_IDENTITY = 32831;
constexpr int ID_PALETTE_APPLY_FILE = 32832;
constexpr int ID_PALETTE_APPLY_FILE_DITHER = 32839;
constexpr int ID_PALETTE_CREATE_WINDOW = 32864;

// --- Commands of our own: stepping through a folder, zoom keys, redo, the window list -------------------
constexpr int ID_VIEW_NEXT_PICTURE = 32900;
constexpr int ID_VIEW_PREVIOUS_PICTURE = 32901;
constexpr int ID_VIEW_FIRST_PICTURE = 32902;
constexpr int ID_VIEW_LAST_PICTURE = 32903;
constexpr int ID_VIEW_ZOOM_IN = 32904;
constexpr int ID_VIEW_ZOOM_OUT = 32905;
constexpr int ID_VIEW_ZOOM_TO_FIT = 32906;  // Ctrl+0: fits, never toggles back
constexpr int ID_VIEW_ACTUAL_SIZE = 32907;  // Ctrl+1: 100 %
constexpr int ID_EDIT_REDO = 32908;
constexpr int ID_WINDOW_MORE = 32909;         // "More Windows..."
constexpr int ID_WINDOW_CHILD_FIRST = 32910;  // the Window menu's entries 1 to 9
constexpr int ID_WINDOW_CHILD_LAST = 32918;

// --- Status bar indicators (their strings set the pane widths) ---------------------------------------
constexpr int ID_INDICATOR_POS = 32861;
constexpr int ID_INDICATOR_SEL = 32863;
constexpr int ID_INDICATOR_INDEX = 32771;

// --- Strings: application ------------------------------------------------------------------------------
constexpr int IDS_APP_TITLE = 57344;      // "Tessaran", the profile's application key
constexpr int IDS_IDLE_MESSAGE = 57345;   // status bar text when no prompt is shown
constexpr int IDS_ABOUT_MEMORY = 102;     // "%lu KB"
constexpr int IDS_ABOUT_DISK_FREE = 103;  // "%lu KB Free on %c:"
constexpr int IDS_ABOUT_UNAVAILABLE = 105;

// --- Strings: profile sections and entries ---------------------------------------------------------
constexpr int IDS_ALBUM_DOUBLECLICK = 10000;
constexpr int IDS_SECTION_ALBUM = 10001;
constexpr int IDS_ALBUM_AUTOTHUMBNAIL = 10003;
constexpr int IDS_CLIPBOARD_BITMAP = 10100;
constexpr int IDS_CLIPBOARD_CAPTURE = 10101;
constexpr int IDS_CLIPBOARD_DIB = 10102;
constexpr int IDS_CLIPBOARD_PALETTE = 10103;
constexpr int IDS_SECTION_CLIPBOARD = 10104;
constexpr int IDS_EDITOR_PREFIX = 10300;
constexpr int IDS_SECTION_EDITOR = 10301;
constexpr int IDS_FS_BACKGROUND = 10500;
constexpr int IDS_FS_EFFECT = 10501;
constexpr int IDS_FS_SCALEMODE = 10502;
constexpr int IDS_SECTION_FULLSCREEN = 10503;
constexpr int IDS_GENERAL_DITHER_MODE = 10550;
constexpr int IDS_SECTION_GENERAL = 10551;
constexpr int IDS_GENERAL_OPEN_FILTER = 10552;
constexpr int IDS_GENERAL_OPEN_PATH = 10553;
constexpr int IDS_GENERAL_JPEG_QUALITY = 10554;
constexpr int IDS_GENERAL_AUTO_CROP = 10555;
constexpr int IDS_GENERAL_DIFFUSE = 10556;
constexpr int IDS_GENERAL_TURN_BY_ORIENTATION = 10570;
constexpr int IDS_GENERAL_CONVERT_PROFILES = 10571;
// The image properties page's rows for a photograph's camera tags.
constexpr int IDS_PHOTO_GROUP = 10575;
constexpr int IDS_PHOTO_CAMERA = 10576;
constexpr int IDS_PHOTO_LENS = 10577;
constexpr int IDS_PHOTO_EXPOSURE = 10578;
constexpr int IDS_PHOTO_DATE_TAKEN = 10579;
constexpr int IDS_PHOTO_POSITION = 10580;
constexpr int IDS_SS_BACKGROUND = 11000;
constexpr int IDS_SS_DELAYTIME = 11001;
constexpr int IDS_SS_EFFECT = 11002;
constexpr int IDS_SS_HIDECURSOR = 11003;
constexpr int IDS_SS_LOOP = 11004;
constexpr int IDS_SS_MANUALCONTROL = 11005;
constexpr int IDS_SS_SCALEMODE = 11006;
constexpr int IDS_SECTION_SLIDESHOW = 11007;
constexpr int IDS_PAGE_HEADER = 11008;
constexpr int IDS_PAGE_FOOTER = 11009;
constexpr int IDS_PAGE_MARGIN_L = 11010;
constexpr int IDS_PAGE_MARGIN_T = 11011;
constexpr int IDS_PAGE_MARGIN_R = 11012;
constexpr int IDS_PAGE_MARGIN_B = 11013;
constexpr int IDS_SECTION_PAGE_SETUP = 11014;
constexpr int IDS_PAGE_HEADER_DEFAULT = 11015;  // "&f"
constexpr int IDS_PAGE_FOOTER_DEFAULT = 11016;  // "Page &p"
constexpr int IDS_TOOLBARS_PROFILE = 11125;     // "Toolbars", the saved bar state

// --- Strings: titles and labels ------------------------------------------------------------------------
constexpr int IDS_ALBUM_PROPERTIES = 10002;
constexpr int IDS_EDITOR_PROGRAM_FILTERS = 10302;  // Browse for an editor program
constexpr int IDS_EDITOR_PATH_BAR = 10303;         // a chosen editor path with a '|'
constexpr int IDS_IMAGE_PROPERTIES = 10700;
constexpr int IDS_PALETTE_FILTERS = 10800;  // Apply Palette File
constexpr int IDS_PALETTE_PROPERTIES = 10801;
constexpr int IDS_NO_ASSOCIATED_PALETTE = 10802;
constexpr int IDS_EDIT_PALETTE_ENTRY = 10803;
constexpr int IDS_PROPERTIES = 10900;
constexpr int IDS_SETTINGS = 10901;
constexpr int IDS_MODIFIED_ON = 11020;
constexpr int IDS_BYTES = 11021;
constexpr int IDS_NETWORK_FILE = 11030;
constexpr int IDS_TOOLBAR_STANDARD = 11123;
constexpr int IDS_TOOLBAR_CAPTURE = 11124;
constexpr int IDS_INDEX = 11126;
constexpr int IDS_POS = 11127;
constexpr int IDS_SEL = 11128;

// --- Strings: messages ---------------------------------------------------------------------------------
constexpr int IDS_NO_ASSOCIATED_EDITOR = 10304;
constexpr int IDS_FAILED_TO_START_EDITOR = 10305;  // "%1": the editor program
constexpr int IDS_FAILED_TO_LOAD_IMAGE = 10400;
constexpr int IDS_FAILED_TO_SAVE_IMAGE = 10401;
constexpr int IDS_FAILED_TO_PROCESS_IMAGE = 10402;
constexpr int IDS_FAILED_TO_CREATE_THUMBNAIL = 10403;
constexpr int IDS_FAILED_TO_PERFORM_COMMAND = 10404;
constexpr int IDS_BATCH_PROGRESS = 10405;  // "%1 of %2." in an album's title while a job runs
constexpr int IDS_DELETE_FILE = 11017;
constexpr int IDS_FILE_EXISTS = 11019;
constexpr int IDS_RESIZE_NEEDED = 11026;
constexpr int IDS_FAILED_TO_OPEN_DOCUMENT = 11027;
constexpr int IDS_CAPTURE_SIZE_RANGE = 11031;
constexpr int IDS_CAPTURE_NOT_BY_PORTAL = 11032;
constexpr int IDS_CONVERT_TO_256 = 11033;
constexpr int IDS_ZOOM_NOT_SUPPORTED = 11034;
constexpr int IDS_TOO_MANY_FILES = 11035;
constexpr int IDS_BITMAP_NOT_CREATED = 11036;
constexpr int IDS_WIZ_PALETTE_FILE_NEEDED = 11109;  // the wizard's palette page
constexpr int IDS_WIZ_CONFIRM_CREATE_DIR = 11110;   // the wizard's output folder page
constexpr int IDS_WIZ_CREATE_DIR_FAILED = 11111;
constexpr int IDS_COLOR_CHANGE_NEEDED = 11130;
constexpr int IDS_RESIZE_AUTOMATIC = 11131;
constexpr int IDS_PARSE_INT = 61712;        // a dialog field that must hold an integer
constexpr int IDS_PARSE_INT_RANGE = 61714;  // "... between %1 and %2."
// The framework's file errors ("%1" the file) from IDS_FILE_ERROR_FIRST: not found, folder not found,
// bad path, name too long, access denied reading and writing, a folder, disk full, unknown format, empty,
// not a regular file, hard-linked, in use, read and write errors ("%2" the system's reason);
// platform/docview/SaveLoad.h names each.
constexpr int IDS_FILE_ERROR_FIRST = 61728;
constexpr int IDS_FILE_ERROR_LAST = 61742;

// --- Strings: lists ------------------------------------------------------------------------------------
// Transition effects 0 to 11.
constexpr int IDS_EFFECT_FIRST = 10350;
constexpr int IDS_EFFECT_LAST = 10361;
constexpr int kEffectCount = IDS_EFFECT_LAST - IDS_EFFECT_FIRST + 1;
// Format names: IDS_FORMAT_FIRST + id for the library's ids 0 to 42, then PNG and WebP, then
// IDS_FORMAT_HEIF + (id - 45) for the ids from HEIF to TIFF LZW Color.
constexpr int IDS_FORMAT_FIRST = 10601;
constexpr int IDS_FORMAT_LAST = 10643;
constexpr int IDS_FORMAT_UNKNOWN = 10644;
constexpr int IDS_FORMAT_PNG = 10650;
constexpr int IDS_FORMAT_WEBP = 10651;
constexpr int IDS_FORMAT_HEIF = 10652;
constexpr int IDS_FORMAT_AVIF = 10653;
constexpr int IDS_FORMAT_JXL = 10654;
constexpr int IDS_FORMAT_PBM = 10655;
constexpr int IDS_FORMAT_PGM = 10656;
constexpr int IDS_FORMAT_PPM = 10657;
constexpr int IDS_FORMAT_PAM = 10658;
constexpr int IDS_FORMAT_TIFF_DEFLATE = 10659;
constexpr int IDS_FORMAT_TIFF_LZW_COLOR = 10660;
// Library error messages for the codes -1, -2, -3, -6, -7, -9, -11, -12, -13, -21, -22, -100.
constexpr int IDS_ERROR_FIRST = 11200;
constexpr int IDS_ERROR_LAST = 11211;
constexpr int IDS_NOT_A_FILE = 11212;  // "'%1' is not a file."
constexpr int IDS_FAILED_TO_READ_PALETTE = 11213;
constexpr int IDS_SIZE_OVER_LIMIT = 11214;
constexpr int IDS_FILE_ENDS_EARLY = 11215;  // "The file '%1' ends early; the rest of the picture is empty."
// The command line: "%1 1.0.13", "Try '%1 --help'.", the CLI's --op range, the GUI's usage.
constexpr int IDS_CMDLINE_VERSION = 11300;
constexpr int IDS_CMDLINE_HINT = 11301;
constexpr int IDS_CMDLINE_OP_RANGE = 11302;
constexpr int IDS_CMDLINE_GUI_USAGE = 11303;
constexpr int IDS_CMDLINE_DISPLAY_BITS = 11304;
// Save As: the name with the type's extension names a file that is there already.
constexpr int IDS_SAVE_AS_REPLACE = 11305;
// A save that had to take colors or size from the picture: the format's name, the colors kept.
constexpr int IDS_SAVE_REDUCED_COLORS = 11306;
constexpr int IDS_SAVE_RESIZED_ICON = 11307;
// The window list and the trash.
constexpr int IDS_MORE_WINDOWS = 11308;     // "&More Windows..."
constexpr int IDS_SELECT_WINDOW = 11309;    // its dialog's title
constexpr int IDS_DELETE_FOR_GOOD = 11310;  // "%1": no trash can take the file
constexpr int IDS_TRASH_FAILED = 11311;     // "%1" the file, "%2" the reason
constexpr int IDS_NO_PICTURES = 11312;      // a folder opened that holds no picture
constexpr int IDS_CMDLINE_ALBUM = 11320;    // --album without its folder
// Dithering and promotion options.
constexpr int IDS_OPT_PATTERN = 11100;
constexpr int IDS_OPT_DIFFUSION = 11101;
constexpr int IDS_OPT_HALFTONE = 11102;
constexpr int IDS_OPT_OCTREE_VGA = 11103;
constexpr int IDS_OPT_OCTREE = 11104;
constexpr int IDS_OPT_GRAY_SCALE = 11105;
constexpr int IDS_OPT_POPULARITY = 11106;
constexpr int IDS_OPT_MEDIAN_CUT = 11107;
constexpr int IDS_OPT_TRUE_COLOR_PROMOTION = 11108;
constexpr int IDS_OPT_256_COLOR_PROMOTION = 11129;
constexpr int IDS_OPT_16_COLOR_PROMOTION = 11132;
// The processing wizard's functions 0 to 6.
constexpr int IDS_FUNCTION_FIRST = 11116;
constexpr int IDS_FUNCTION_LAST = 11122;

// The string id of a format's name: the table's names for 0 to 42, PNG and WebP, "Unknown Graphic" else.
int FormatNameId(int format);
// The string id of a library error code's message, 0 for a code without one (0 included).
int ErrorTextId(int code);

}  // namespace res
