// The executable builder's command line and the texts of its options.
#include "app/builder/builder_options.h"

#include <gtest/gtest.h>

namespace vesk::builder {
namespace {

// An empty argument list and a bare script path both give the dialog form, and the bare path
// becomes the script; "/O" gives the quick form and "/?" gives the help form.
TEST(BuilderCommand, EachFormIsChosenByItsFirstArgument) {
  EXPECT_EQ(parse_builder_command({}).form, BuilderForm::Dialog);
  BuilderCommand dialog = parse_builder_command({u"C:\\s\\a.vsk"});
  EXPECT_EQ(dialog.form, BuilderForm::Dialog);
  EXPECT_EQ(dialog.options.script, u"C:\\s\\a.vsk");
  // The launcher's tool menu passes "/O" and the quoted script.
  BuilderCommand quick = parse_builder_command({u"/O", u"C:\\s\\a.vsk"});
  EXPECT_EQ(quick.form, BuilderForm::Quick);
  EXPECT_EQ(quick.options.script, u"C:\\s\\a.vsk");
  // "/o" in lower case also gives the quick form, so this switch is matched without regard to
  // case.
  EXPECT_EQ(parse_builder_command({u"/o", u"x.vsk"}).form, BuilderForm::Quick);
  EXPECT_EQ(parse_builder_command({u"/?"}).form, BuilderForm::Help);
}

TEST(BuilderCommand, TheBuildServerFormTakesItsSwitchesInAnyOrder) {
  // After "/BUILD" the switches come in mixed order, and the one argument that is not a switch or
  // a switch's value becomes the script.
  BuilderCommand c = parse_builder_command(
      {u"/BUILD", u"/flags", u"mls", u"a.vsk", u"/inherit", u"10,20;;500", u"/out", u"out\\b.exe"});
  ASSERT_EQ(c.form, BuilderForm::Console) << std::string(c.error.begin(), c.error.end());
  EXPECT_EQ(c.options.script, u"a.vsk");
  EXPECT_EQ(c.options.output, u"out\\b.exe");
  // "mls" comes back as "SLM" because the flag text is normalized the same way flag_letters does
  // below.
  EXPECT_EQ(c.options.flags, u"SLM");
  // "10,20;;500" splits on semicolons: the empty second field stays empty, and the absent fourth
  // field is empty too.
  EXPECT_EQ(c.options.inherited, (InheritedSettings{u"10,20", u"", u"500", u""}));
  // "-o" is taken the same as "/out".
  EXPECT_EQ(parse_builder_command({u"/build", u"a.vsk", u"-o", u"c.exe"}).options.output, u"c.exe");

  // The cases are: no script, "/out" with no value, a second script, and an unknown switch. Each
  // must give the Wrong form with a message, and the streamed size tells which case failed.
  for (const std::vector<std::u16string>& wrong :
       {std::vector<std::u16string>{u"/build"}, {u"/build", u"a.vsk", u"/out"}, {u"/build", u"a.vsk", u"b.vsk"},
        {u"/build", u"a.vsk", u"/what", u"x"}}) {
    BuilderCommand bad = parse_builder_command(wrong);
    EXPECT_EQ(bad.form, BuilderForm::Wrong) << wrong.size();
    EXPECT_FALSE(bad.error.empty());
  }
}

// Only the last extension is replaced, so dots in the folder and in the stem stay. A name without
// an extension gets ".exe" added.
TEST(BuilderOptions, TheProgramGoesBesideTheScriptUnderItsName) {
  EXPECT_EQ(program_path_for(u"C:\\dir.v1\\run.vsk"), u"C:\\dir.v1\\run.exe");
  EXPECT_EQ(program_path_for(u"C:\\dir.v1\\run"), u"C:\\dir.v1\\run.exe");
  EXPECT_EQ(program_path_for(u"a.b.vsk"), u"a.b.exe");
}

TEST(BuilderOptions, LettersAndInheritedSettingsKeepOnlyWhatAProgramReads) {
  // "mxSsT l i" gives "STILM": case folds, duplicates collapse, spaces and x drop out, and the
  // rest come in the fixed order S, T, I, L, M.
  EXPECT_EQ(flag_letters(u"mxSsT l i"), u"STILM");
  EXPECT_EQ(flag_letters(u""), u"");
  InheritedSettings all{u"0,0", u"2,2", u"2000", u"MS Gothic,9"};
  // inherited_text joins the four fields with semicolons, and parse_inherited reads that text back
  // to equal fields.
  EXPECT_EQ(inherited_text(all), u"0,0;2,2;2000;MS Gothic,9");
  EXPECT_EQ(parse_inherited(inherited_text(all)), all);
  // Surrounding spaces are trimmed, and fields that are not given are empty.
  EXPECT_EQ(parse_inherited(u" 5,5 "), (InheritedSettings{u"5,5", u"", u"", u""}));
  // A fifth field has nowhere to go.
  EXPECT_EQ(parse_inherited(u"a;b;c;d;e"), (InheritedSettings{u"a", u"b", u"c", u"d"}));
}

}  // namespace
}  // namespace vesk::builder
