"""Each failure is a Python exception with the programs' text; wrong types are TypeError."""
import pytest

import qvr62471 as q
from conftest import DATA


def with_line(tmp_path, key, line):
    text = (DATA / "cv_defaults.yaml").read_text()
    lines = [line if l.startswith(key + ":") else l for l in text.splitlines()]
    path = tmp_path / "bad.yaml"
    path.write_text("\n".join(lines) + "\n")
    return path


def test_bad_input_names_file_line_and_key(tmp_path, cli):
    bad = with_line(tmp_path, "VOVDIS", "VOVDIS: 3")
    with pytest.raises(q.BadInput) as refused:
        q.image(bad)
    e = refused.value
    assert isinstance(e, ValueError)
    assert (e.file, e.key, e.keys) == (str(bad), "VOVDIS", ["VOVDIS"])
    # The command line's message, word for word.
    status, _, err = cli("image", bad)
    assert status == 2 and err.strip() == str(e)

    pair = with_line(tmp_path, "BUCK_TMULT", "BUCK_TMULT: 5")
    with pytest.raises(q.BadInput) as refused:
        q.load_config(pair)
    assert refused.value.key is None and refused.value.keys == ["BUCK_VLOAD", "BUCK_TMULT"]

    broken = with_line(tmp_path, "VOVCH", "VOVCH: [3.7")
    with pytest.raises(q.BadInput) as refused:
        q.image(broken)
    assert refused.value.file == str(broken) and refused.value.line > 0

    missing = q.defaults()
    del missing["VCHRDY"]
    with pytest.raises(q.BadInput) as refused:
        q.image(missing)
    assert refused.value.key == "VCHRDY" and refused.value.file is None


@pytest.mark.parametrize("call, text", [
    (lambda: q.decode([0] * 47), "48 register values are needed, 47 were given"),
    (lambda: q.decode([256] + [0] * 47), "0 to 255"),
    (lambda: q.decode([0] * 48, rth0=-1), "rth0 needs a positive number"),
    (lambda: q.summary(DATA / "cv_defaults.yaml"), "not a monitoring data log"),
    (lambda: q.Kit(simulate="frobnicate"), "frobnicate"),
])
def test_bad_input_cases(call, text):
    with pytest.raises(q.BadInput, match=text):
        call()


@pytest.mark.parametrize("call", [
    lambda: q.image(42),
    lambda: q.image({"VOVDIS": object()}),
    lambda: q.image({1: 2}),
    lambda: q.decode("0x00 " * 48),
    lambda: q.decode([0.5] * 48),
    lambda: q.decode([0] * 48, beta=[1]),
    lambda: q.save_config(q.defaults(), 3),
    lambda: q.read_log(None),
    lambda: q.summary(DATA / "two_runs_data.csv", start="soon"),
    lambda: q.Kit(simulate=3),
    lambda: q.Kit(port=5),
])
def test_wrong_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_device_errors(tmp_path):
    with pytest.raises(q.DeviceError) as failed:
        q.Kit(port=str(tmp_path / "ttyUSB9")).dump()
    assert isinstance(failed.value, OSError) and failed.value.cause
    with q.Kit(simulate="silent", realtime=False) as kit:
        with pytest.raises(q.DeviceError):
            kit.dump()
    with pytest.raises(ValueError, match="either"):
        q.Kit()


def test_read_back_mismatch_names_the_registers():
    with q.Kit(simulate="stuck:VOVDIS=0x00", realtime=False) as kit:
        with pytest.raises(q.ReadBackMismatch) as mismatch:
            kit.write(q.defaults())
        assert isinstance(mismatch.value, q.DeviceError)
        assert [d["name"] for d in mismatch.value.differences] == ["VOVDIS"]
        assert mismatch.value.differences[0]["read_back"] == 0
        # Asked for, the differences come back as the result instead.
        assert kit.write(q.defaults(), check=False) == mismatch.value.differences
