// marlpost's form: its values, status line, keys and hot spots, and the edits of the file,
// description and replaces fields.

#include "hatch/marlpost.h"
#include "shared/console/editors.h"
#include "shared/console/input_event.h"

namespace marl {

namespace {

FormAction key_action(std::uint8_t scan_code) {
    switch (scan_code) {
        case scan::kF1: return FormAction::EditArea;
        case scan::kF2: return FormAction::PickArea;
        case scan::kF3: return FormAction::EditFile;
        case scan::kF4: return FormAction::EditDesc;
        case scan::kF5: return FormAction::EditReplace;
        case scan::kF6: return FormAction::Send;
        case scan::kF7: return FormAction::Quit;
        default: return FormAction::None;
    }
}

// Both ends of a label belong to it and the gaps between labels do nothing: columns 2 to 8 give
// EditArea, 9 and 10 None, 11 PickArea.
FormAction legend_action(int x) {
    struct Label {
        int from, to;
        FormAction action;
    };
    static constexpr Label kLabels[] = {
        {2, 8, FormAction::EditArea},    {11, 22, FormAction::PickArea},
        {25, 31, FormAction::EditFile},  {34, 40, FormAction::EditDesc},
        {43, 52, FormAction::EditReplace}, {55, 61, FormAction::Send},
        {64, 70, FormAction::Quit},
    };
    for (const Label& label : kLabels) {
        if (x >= label.from && x <= label.to) return label.action;
    }
    return FormAction::None;
}

}  // namespace

// Only extended keys and presses with lb equal to 1 lead to an action; other events give None. On
// row 1 the column decides, while rows 3 to 6 react along their whole width and must stay in step
// with the rows disp_hatch writes to.
FormAction form_action(const MK_INPUT& input) {
    if (input.intype == kInExtendedKey) return key_action(input.key);
    if (input.intype != kInMousePress || input.lb != 1) return FormAction::None;
    switch (input.y) {
        case 1: return legend_action(input.x);
        case 3: return FormAction::EditArea;
        case 4: return FormAction::EditFile;
        case 5: return FormAction::EditReplace;
        case 6: return FormAction::EditDesc;
        default: return FormAction::None;
    }
}

// An image that cannot be read shows as black blanks, as a short file does.
void Marlpost::show_image(Console& con, int k) {
    if (!scrndata_ || !scrndata_->show(con, k)) con.put_image(ScreenImage{});
}

// The image goes up before disp_hatch, which writes only the four values and would otherwise be
// painted over. Returns once form_loop has seen Quit and the screen is cleared.
void Marlpost::run(Console& con) {
    con.mk_input = {};
    con.mouse_start();
    con.set_cursor(CursorShape::None);
    con.ins = 0;
    con.textcolor(15);
    con.textbackground(1);
    show_image(con, hat_image::kForm);
    disp_hatch(con);
    con.show_pointer();
    con.mk_input = {};
    form_loop(con);
    quit(con);
}

void Marlpost::form_loop(Console& con) {
    for (;;) {
        con.getmk();
        const FormAction action = form_action(con.mk_input);
        // Cleared only after form_action has read it, and before the action runs, so that an
        // editor does not start with the event that opened it still in mk_input.
        con.mk_input = {};
        switch (action) {
            case FormAction::EditArea: edit_area(con); break;
            case FormAction::PickArea: pick_area(con); break;
            case FormAction::EditFile: edit_file(con); break;
            case FormAction::EditDesc: edit_desc(con); break;
            case FormAction::EditReplace: edit_replace(con); break;
            case FormAction::Send: tic_send(con); break;
            case FormAction::Quit: return;
            case FormAction::None: break;
        }
    }
}

// The pointer stays hidden from here on, unlike in the other drawing methods, which show it again.
void Marlpost::quit(Console& con) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(0);
    con.clrscr();
    con.refresh();
}

// Each format both pads and cuts, so a shorter new value wipes the tail of the old one. File and
// description can hold 80 characters but show 71, in columns 8 to 78; the rest stays in the form
// and is still sent. Leaves white on blue set for the next writer.
void Marlpost::disp_hatch(Console& con) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(1);
    con.gotoxy(8, 3);
    con.cprintf("%-8.8s", hatch.area.c_str());
    con.gotoxy(8, 4);
    con.cprintf("%-71.71s", hatch.file.c_str());
    con.gotoxy(11, 5);
    con.cprintf("%-12.12s", hatch.replace.c_str());
    con.gotoxy(8, 6);
    con.cprintf("%-71.71s", hatch.desc.c_str());
    con.show_pointer();
}

// Row 25 is black while the form is blue, so the background is put back to 1 before returning.
void Marlpost::clr25(Console& con) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(0);
    con.gotoxy(1, 25);
    con.clreol();
    con.textbackground(1);
    con.show_pointer();
}

// Writes over the row without clearing what lies beyond the text; call clr25 first, as the editors
// here do, or the end of a longer earlier message stays visible.
void Marlpost::txt25(Console& con, std::string_view text) {
    con.hide_pointer();
    con.textcolor(15);
    con.textbackground(0);
    con.gotoxy(1, 25);
    con.cputs(text);
    con.textbackground(1);
    con.show_pointer();
}

// The search runs on the upper-cased name, the one a later hatch will use. A name that is not
// found is only reported: it stays in the field, and hatch_file does its own check when sending.
void Marlpost::edit_file(Console& con) {
    clr25(con);
    hatch.file = field_text(FormField::File,
                            editstring(con, 14, 1, 8, 4, HatchForm::kFileLength, 71, hatch.file));
    // Normal files only: a directory or a hidden file is no file to announce.
    Result<std::vector<DirEntry>> found = fs_.find(hatch.file, SearchKind::NormalFiles);
    // An empty field is reported as not found whatever the search returned.
    if (hatch.file.empty() || !found || found->empty()) txt25(con, kFileNotFound);
    disp_hatch(con);
}

void Marlpost::edit_desc(Console& con) {
    clr25(con);
    // Stored as typed, because field_text leaves a description unchanged.
    hatch.desc = editstring(con, 14, 1, 8, 6, HatchForm::kDescLength, 71, hatch.desc);
    disp_hatch(con);
}

void Marlpost::edit_replace(Console& con) {
    clr25(con);
    hatch.replace = field_text(
        FormField::Replace, editstring(con, 14, 1, 11, 5, HatchForm::kReplaceLength, 12, hatch.replace));
    disp_hatch(con);
}

}  // namespace marl
