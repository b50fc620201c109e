#!/usr/bin/env python3
"""Checks how the round-trip tests read the fixture's effects from its log."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from effects import effects  # noqa: E402


class EffectsTest(unittest.TestCase):
    def test_typing_and_setting_the_text_at_once_give_the_same_effect(self):
        typed = ["ready", "focus edit-single", "keydown edit-single 72", "char edit-single U+0068 \"h\"",
                 "command 1202 EN_CHANGE edit-single", "text edit-single \"h\"",
                 "command 1202 EN_CHANGE edit-single", "text edit-single \"hi\""]
        set_at_once = ["ready", "command 1202 EN_CHANGE edit-single", "text edit-single \"hi\""]
        self.assertEqual(effects(typed), ["text edit-single \"hi\""])
        self.assertEqual(effects(typed), effects(set_at_once))

    def test_a_drag_counts_by_where_the_window_ends(self):
        dragged = ["syscommand main SC_MOVE", "pos main 50 45 900 660", "pos main 60 50 900 660",
                   "size main restored 892 600", "pos main 70 55 900 660"]
        self.assertEqual(effects(dragged), ["pos main 70 55 900 660", "size main restored 892 600"])

    def test_the_last_states_of_a_run_count_in_any_order(self):
        by_hand = ["pos main 100 80 880 645", "size main restored 872 599", "pos main 100 80 860 630",
                   "size main restored 852 584"]
        at_once = ["size main restored 852 584", "pos main 100 80 860 630"]
        self.assertEqual(effects(by_hand), effects(at_once))

    def test_states_of_other_windows_and_later_runs_stay_apart(self):
        lines = ["text edit-single \"a\"", "text second-edit \"b\"", "command 1002 BN_CLICKED save \"Save(&S)\"",
                 "text edit-single \"c\""]
        self.assertEqual(effects(lines), lines)

    def test_a_window_maximised_and_restored_keeps_both_show_states(self):
        by_menu = ["syscommand main SC_KEYMENU", "syscommand main SC_MAXIMIZE", "pos main -4 -4 1288 1032",
                   "size main maximized 1280 986", "syscommand main SC_RESTORE", "pos main 40 40 900 660",
                   "size main restored 892 614"]
        at_once = ["pos main -4 -4 1288 1032", "size main maximized 1280 986", "pos main 40 40 900 660",
                   "size main restored 892 614"]
        self.assertEqual(effects(by_menu), ["pos main 40 40 900 660", "size main maximized 1280 986",
                                            "size main restored 892 614"])
        self.assertEqual(effects(by_menu), effects(at_once))

    def test_a_selection_counts_by_the_entry_it_ends_on(self):
        self.assertEqual(effects(["select list-single 1 \"Banana\"", "select list-single 2 \"Cherry\""]),
                         ["select list-single 2 \"Cherry\""])

    def test_buttons_and_menus_are_kept(self):
        lines = ["mouse-down save left 5 5", "command 1002 BN_CLICKED save \"Save(&S)\"", "check option 1",
                 "command 1301 LBN_SELCHANGE list-single", "select list-single 2 \"Cherry\"",
                 "menu 4202 \"&Word Wrap\"", "menu-check 4202 \"&Word Wrap\" 1", "syscommand main SC_KEYMENU",
                 "activate main", "focus ok"]
        self.assertEqual(effects(lines), ["command 1002 BN_CLICKED save \"Save(&S)\"", "check option 1",
                                          "select list-single 2 \"Cherry\"", "menu 4202 \"&Word Wrap\"",
                                          "menu-check 4202 \"&Word Wrap\" 1"])


if __name__ == "__main__":
    unittest.main()
