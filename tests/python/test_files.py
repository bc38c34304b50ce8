"""Images, decoding, defaults and configuration files against the command line's."""
import pathlib

import pytest

import qvr62471 as q
from conftest import DATA, config_files


@pytest.fixture(scope="session")
def defaults_file(cli, tmp_path_factory):
    status, out, err = cli("defaults")
    assert status == 0, err
    path = tmp_path_factory.mktemp("defaults") / "defaults.yaml"
    path.write_text(out)
    return path


def test_images_are_the_command_lines(cli_json, defaults_file):
    for path in [defaults_file, *config_files()]:
        expected = [r["value"] for r in cli_json("image", path)["registers"]]
        assert len(expected) == 48
        assert q.image(path) == expected, path
        assert q.image(str(path)) == expected, path
        # The same settings given as a dict map to the same image.
        assert q.image(q.load_config(path)) == expected, path


def test_decode_is_the_command_lines(cli_json):
    registers = q.image(q.defaults())
    args = [f"0x{v:02X}" for v in registers]
    assert q.decode(registers) == cli_json("decode", *args)["rows"]
    thermistor = dict(rth0=4700, beta=3380, rdiv=22000, t0=298.15)
    expected = cli_json("decode", *args, *[f"--{k}={v}" for k, v in thermistor.items()])["rows"]
    decoded = q.decode(bytes(registers), **thermistor)
    assert decoded == expected
    assert decoded != q.decode(registers)  # the thermistor numbers reach the temperature rows


def test_defaults_and_saved_file_are_the_windows(cli, defaults_file, tmp_path):
    assert q.defaults() == q.load_config(defaults_file)
    saved = tmp_path / "config.yaml"
    q.save_config(q.defaults(), saved)
    # The window's own file, its titles and comments, byte for byte as `defaults` prints it.
    assert saved.read_text() == defaults_file.read_text()

    # Changed settings go through the window's form and come back as given.
    changed = q.defaults()
    changed["VOVDIS"] = 2.438
    changed["BUCK_VLOAD"] = q.load_config(DATA / "mppt_monitoring.yaml")["BUCK_VLOAD"]
    q.save_config(changed, pathlib.Path(saved))
    assert q.load_config(saved) == changed
    assert q.image(saved) == q.image(changed)
    assert saved.read_text().splitlines()[:4] == defaults_file.read_text().splitlines()[:4]
    assert [p.name for p in tmp_path.iterdir()] == ["config.yaml"]  # no temporary left behind


def test_save_config_refusal_leaves_the_target_alone(tmp_path):
    target = tmp_path / "config.yaml"
    target.write_text("kept\n")
    incomplete = q.defaults()
    del incomplete["VCHRDY"]
    with pytest.raises(q.BadInput, match="VCHRDY"):
        q.save_config(incomplete, target)
    assert target.read_text() == "kept\n"


def test_save_config_refuses_what_the_window_would_not_keep(tmp_path):
    # The window resets a value that is none of its choices, with a box; a script is told.
    changed = q.defaults()
    changed["SRC_LVL"] = 1.0
    with pytest.raises(q.BadInput, match="SRC_LVL: value must be one of the following values"):
        q.save_config(changed, tmp_path / "config.yaml")
    # A value the image's codec takes (the nearest threshold) but the window's list lacks.
    changed = q.defaults()
    changed["VOVDIS"] = 2.44
    with pytest.raises(q.BadInput, match="VOVDIS"):
        q.save_config(changed, tmp_path / "config.yaml")
    assert list(tmp_path.iterdir()) == []
