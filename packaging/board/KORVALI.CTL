Bracketl=[
Bracketr=]
Color1=11
Color2=08
Color3=03
MakeBul=N
