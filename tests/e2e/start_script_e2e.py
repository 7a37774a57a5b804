#!/usr/bin/env python3
"""End-to-end test of tools/start-qv.sh, what ./run.sh starts qv with:
called from a folder outside the home directory, qv opens on C:, the home
directory, writes nothing outside the home and the cache, and afterwards the
script says which directory was chosen and the line of the user's shell that
lets qv change the shell's directory.

QV_E2E_BIN names the qv program (default: build/qv of this checkout).
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import QV_BIN, TITLE, Workspace, wait_until  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "..", "..", "tools", "start-qv.sh")

# What each shell is told to put into its start-up file.
SHELLS = [
    ("/bin/bash", "~/.bashrc", 'eval "$({qv} --init bash)"'),
    ("/usr/bin/zsh", "~/.zshrc", 'eval "$({qv} --init zsh)"'),
    ("/usr/bin/fish", "~/.config/fish/config.fish", "{qv} --init fish | source"),
]


def files_below(top):
    found = set()
    for base, dirs, files in os.walk(top):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(base, name), top))
    return found


class StartScript(unittest.TestCase):
    def test_starts_on_the_home_directory_and_tells_how_to_follow(self):
        for shell, rc, line in SHELLS:
            with self.subTest(shell=shell):
                self.run_once(shell, rc, line)

    def run_once(self, shell, rc, line):
        ws = Workspace("start-script")
        try:
            os.makedirs(os.path.join(ws.home, "docs", "letters"))
            elsewhere = ws.mkdir("clone")
            os.makedirs(os.path.join(elsewhere, "build"))
            before = files_below(ws.dir)
            qv = os.path.realpath(QV_BIN)
            env = ws.env(QV_DRIVES=None, SHELL=shell, QV_REFRESH_AGE="0",
                         XDG_CACHE_HOME=os.path.join(ws.home, ".cache"))
            cmd = ('"$@"; echo "STATUS=$?"; exec sleep 60')
            tmux = ws.start(["sh", "-c", cmd, "sh", SCRIPT, qv], env, elsewhere)
            # The first screen is the home directory's tree, the bar on its
            # root, as qv started in the home directory shows it.
            s = tmux.wait_screen("the home's tree",
                                 lambda s: TITLE in s.rows[0]
                                 and any("letters" in r for r in s.rows))
            self.assertTrue(s.rows[23].startswith("C:\\ "), s.text())
            # Space to docs, Enter there.
            tmux.keys("Space")
            tmux.wait_screen("the bar on docs",
                             lambda s: s.rows[23].startswith("C:\\docs "))
            tmux.keys("Enter")
            s = tmux.wait_screen("the script's last words",
                                 lambda s: any(r.startswith("STATUS=") for r in s.rows))
            text = "\n".join(s.rows)
            self.assertIn("STATUS=0", text)
            self.assertIn(f"qv chose {os.path.join(ws.home, 'docs')}", text)
            self.assertIn(f"put this line into {rc}:", text)
            self.assertIn("    " + line.format(qv=qv), text)
            # Written: the home's tree file, and nothing else outside the
            # run's own folder (no hand-off file left in the cache).
            new = {p for p in files_below(ws.dir) - before
                   if not p.startswith(os.path.relpath(ws.run, ws.dir))}
            self.assertEqual(new, {"home/TREEBASE.QVD", "home/.cache"}, new)
        finally:
            ws.close()


if __name__ == "__main__":
    unittest.main()
