"""Data logs: read_log's columns against summary's arithmetic, and summary against the command
line's."""
import numpy as np
import pytest

import qvr62471 as q
from conftest import DATA

LOG = DATA / "two_runs_data.csv"


def energy(time, watts):
    # Each sample's power over the time since the sample before (a run's time 0 for its first).
    return float(np.sum(watts.astype(np.float64) * np.diff(np.concatenate([[0.0], time]))))


def test_read_log_agrees_with_summary(cli_json):
    log = q.read_log(LOG)
    assert list(log) == ["TIME", "APM_SRCLP_W", "APM_SRCHP_W", "APM_TOTAL_SRCLP_SRCHP_W",
                         "APM_LOAD_W", "SRC_TARGET", "STO", "TEMPERATURE", "RUN"]
    assert all(len(column) == 5 for column in log.values())
    # The second run follows on from the first.
    assert log["TIME"] == pytest.approx([0.233, 0.466, 1.165, 1.398, 1.631])
    assert list(log["RUN"]) == [1, 1, 1, 1, 2]
    assert np.isnan(log["TEMPERATURE"][2])

    s = q.summary(LOG)
    assert s == cli_json("summary", LOG)
    assert (s["samples"], s["runs"]) == (5, 2)
    for key, column in [("low_power_boost", "APM_SRCLP_W"), ("high_power_boost", "APM_SRCHP_W"),
                        ("load", "APM_LOAD_W")]:
        watts = log[column]
        assert s[key]["average_W"] == pytest.approx(float(np.mean(watts)), rel=1e-6)
        assert s[key]["peak_W"] == pytest.approx(float(np.max(watts)), rel=1e-6)
        assert s[key]["energy_J"] == pytest.approx(energy(log["TIME"], watts), rel=1e-6)
    assert s["storage_V"]["min"] == pytest.approx(float(np.nanmin(log["STO"])), rel=1e-6)


def test_summary_of_a_time_range():
    log = q.read_log(LOG)
    assert q.summary(LOG, 0, 1e9) == q.summary(LOG)
    part = q.summary(LOG, 0.3, 1.2)
    assert part["samples"] == 2
    t, w = log["TIME"], log["APM_LOAD_W"].astype(np.float64)
    # The first sample in the range counts from the sample before it.
    assert part["load"]["energy_J"] == pytest.approx(w[1] * (t[1] - t[0]) + w[2] * (t[2] - t[1]),
                                                     rel=1e-6)
    assert q.summary(LOG, 1.2, None)["runs"] == 2
    assert q.summary(LOG, 5, 6)["samples"] == 0


def test_a_bad_log_names_file_and_line(tmp_path):
    header = LOG.read_text(encoding="utf-8-sig").splitlines()[0]
    bad = tmp_path / "bad.csv"
    bad.write_text(header + "\n0.233" + ",x" * 14 + "\n")
    with pytest.raises(q.BadInput) as refused:
        q.read_log(bad)
    assert (refused.value.file, refused.value.line) == (str(bad), 2)

    cut = tmp_path / "cut.csv"
    cut.write_text(LOG.read_text(encoding="utf-8-sig") + "0.466,1")
    with pytest.raises(q.BadInput, match="cut short"):
        q.read_log(cut)
    with pytest.warns(UserWarning, match="cut short"):
        assert len(q.read_log(cut, allow_truncated=True)["TIME"]) == 5
