#!/bin/bash
# The balance report as a Slurm array job: 15 shards of 10,000 matches a skill.
#   sbatch packaging/cluster/balance.sbatch
#   tennis --merge shards/* --out balance    # once every task has finished
#SBATCH --job-name=tennis-balance
#SBATCH --array=0-14
#SBATCH --cpus-per-task=1
#SBATCH --time=02:00:00
#SBATCH --output=shards/%a.log
set -euo pipefail
mkdir -p shards
# --shard env: the slice is SLURM_ARRAY_TASK_ID (from SLURM_ARRAY_TASK_MIN) of SLURM_ARRAY_TASK_COUNT.
exec tennis --simulate 10000 --skill 0.3,0.6,0.9 --seed 1 --quiet \
  --shard env --out "shards/${SLURM_ARRAY_TASK_ID}"
